#include "TFSUploadThread.h"

#include "fs_image_builder.h"
#include "protocol.h"
#include "user_texts.h"

TFSUploadThread::TFSUploadThread(const std::string& hostIp,
                                 std::unique_ptr<zelk::MemoryStream> image,
                                 zelk::ProgressSink* progress, zelk::StatusLine* status,
                                 const std::string& baseFolder,
                                 const zelk::FsUploadOptions& options)
    // The owner goes on as a reference: nothing is moved before the pointer is taken.
    : TFSUploadThread(hostIp, image.get(), std::move(image), progress, status, baseFolder,
                      options) {}

TFSUploadThread::TFSUploadThread(const std::string& hostIp, zelk::MemoryStream* image,
                                 std::unique_ptr<zelk::MemoryStream>&& owner,
                                 zelk::ProgressSink* progress, zelk::StatusLine* status,
                                 const std::string& baseFolder,
                                 const zelk::FsUploadOptions& options)
    : TWriteThread(hostIp, std::move(owner), zelk::proto::kCmdFileSystem, progress, status),
      Image(image), BaseFolder(baseFolder), Options(options) {
    Progress->SetMessage(zelk::text(zelk::TextId::PreparingFiles));
}

void TFSUploadThread::Execute() {
    if (!Image) {
        // Without an image the inherited upload has no stream either and says so.
        TWriteThread::Execute();
        return;
    }
    zelk::FsImageBuilder builder(BaseFolder, Options, QueuedProgress);
    // Nothing of a failed build is sent; the status line says what stopped it.
    if (const auto failure = builder.build(*Image)) {
        QueuedStatus.showStatus(*failure);
        return;
    }
    QueuedProgress.SetMessage(zelk::text(zelk::TextId::SendingData));
    TWriteThread::Execute();
}
