// The main window with the answers of its file and folder dialogs given by the test, and a
// record maker for devices that are not searched for.
#pragma once

#include "u_ZelkInfo.h"
#include "u_frmMain.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelk::test {

class DrivenMainWindow : public TfrmMain {
  public:
    using TfrmMain::TfrmMain;

    // Nothing: the dialog is cancelled.
    std::optional<QString> firmwareFile;
    std::optional<QString> fsFolder;
    int firmwareDialogs = 0;
    int folderDialogs = 0;

  protected:
    QString chooseFirmwareFile() override {
        ++firmwareDialogs;
        return firmwareFile.value_or(QString());
    }
    QString chooseFsFolder() override {
        ++folderDialogs;
        return fsFolder.value_or(QString());
    }
};

struct RecordValues {
    proto::Mac mac{0x02, 0x5A, 0x01, 0x02, 0x03, 0x04};
    std::uint16_t version = 105;
    std::uint32_t flash = 1048576;
    std::uint32_t usage = 24576;
    std::string ip = "127.0.0.2";
    bool failed = false;
};

// A record with a known startup configuration; no exchange.
inline std::unique_ptr<TZelkWebInfo> makeRecord(const RecordValues& v) {
    proto::Announce announce;
    announce.mac = v.mac;
    announce.libVersion = v.version;
    announce.flashSize = v.flash;
    announce.fsUsage = v.usage;
    return std::make_unique<TZelkWebInfo>(proto::encodeAnnounce(announce), v.ip,
                                          proto::StartupConfig{}, v.failed);
}

} // namespace zelk::test
