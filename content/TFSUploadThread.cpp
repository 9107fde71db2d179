#include "TFSUploadThread.h"

#include "fs_image_builder.h"
#include "protocol.h"
#include "user_texts.h"

TFSUploadThread::TFSUploadThread(const std::string& hostIp,
                                 std::unique_ptr<zelk::UploadStream> stream,
                                 zelk::ProgressSink* progress, zelk::StatusLine* status,
                                 const std::string& baseFolder, const std::string& extensionList,
                                 std::int32_t sizeThreshold, bool reduceHtml)
    : TWriteThread(hostIp, std::move(stream), zelk::proto::kCmdFileSystem, progress, status),
      BaseFolder(baseFolder), ExtensionList(extensionList), ReduceHtml(reduceHtml),
      SizeThreshold(sizeThreshold) {
    Progress->SetMessage(zelk::text(zelk::TextId::PreparingFiles));
}

void TFSUploadThread::Execute() {
    auto* image = dynamic_cast<zelk::MemoryStream*>(Stream.get());
    if (!image) {
        QueuedStatus.ShowStatus(zelk::text(zelk::TextId::ImageInMemoryOnly));
        return;
    }
    zelk::FsUploadOptions options;
    options.extensionList = ExtensionList;
    options.sizeThreshold = SizeThreshold;
    options.reduceHtml = ReduceHtml;
    zelk::FsImageBuilder builder(BaseFolder, options, QueuedProgress);
    // Nothing of a failed build is sent; the status line says what stopped it.
    if (const auto failure = builder.build(*image)) {
        QueuedStatus.ShowStatus(*failure);
        return;
    }
    QueuedProgress.SetMessage(zelk::text(zelk::TextId::SendingData));
    TWriteThread::Execute();
}
