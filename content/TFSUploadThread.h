// The file-system upload worker: builds the image of a folder into its stream on the
// worker thread, then sends it with the inherited block upload (command code 4).
#pragma once

#include "TReadThread.h"

#include <cstdint>
#include <memory>
#include <string>

class TFSUploadThread : public TWriteThread {
    Q_OBJECT
  public:
    // Runs on the user-interface thread; the worker is not started. The stream already
    // holds the image's magic and must be a zelk::MemoryStream. Sets the progress message
    // "Подготовка файлов...".
    TFSUploadThread(const std::string& hostIp, std::unique_ptr<zelk::UploadStream> stream,
                    zelk::ProgressSink* progress, zelk::StatusLine* status,
                    const std::string& baseFolder, const std::string& extensionList,
                    std::int32_t sizeThreshold, bool reduceHtml);

  protected:
    // Builds the image (folder walk and terminator); when the build fails nothing is sent
    // and the status line names the cause. Otherwise runs the inherited upload.
    void Execute() override;

  private:
    std::string BaseFolder;
    std::string ExtensionList;
    bool ReduceHtml;
    std::int32_t SizeThreshold;
};
