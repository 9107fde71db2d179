// The file-system upload worker: builds the image of a folder into its stream on the
// worker thread, then sends it with the inherited block upload (command code 4).
#pragma once

#include "TReadThread.h"
#include "fs_options.h"

#include <memory>
#include <string>

class TFSUploadThread : public TWriteThread {
    Q_OBJECT
  public:
    // Runs on the user-interface thread; the worker is not started. The image already holds
    // its magic; its ownership passes to the worker. Sets the progress message
    // "Подготовка файлов...".
    TFSUploadThread(const std::string& hostIp, std::unique_ptr<zelk::MemoryStream> image,
                    zelk::ProgressSink* progress, zelk::StatusLine* status,
                    const std::string& baseFolder, const zelk::FsUploadOptions& options);

  protected:
    // Builds the image (folder walk and terminator); when the build fails nothing is sent
    // and the status line names the cause. Otherwise runs the inherited upload.
    void Execute() override;

  private:
    // The inherited Stream owns the image; Image is the same object with its own type, taken
    // before the ownership moves on.
    TFSUploadThread(const std::string& hostIp, zelk::MemoryStream* image,
                    std::unique_ptr<zelk::MemoryStream>&& owner, zelk::ProgressSink* progress,
                    zelk::StatusLine* status, const std::string& baseFolder,
                    const zelk::FsUploadOptions& options);

    zelk::MemoryStream* Image;
    std::string BaseFolder;
    zelk::FsUploadOptions Options;
};
