// The file-system options: whether and which files are gzip-compressed, from which size on,
// and whether HTML is reduced. One instance lives for the whole run, so the user's last
// choices are offered again at the next upload.
#pragma once

#include "fs_options.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmFSOptions;
}

class TfrmFSOptions : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmFSOptions(QWidget* parent = nullptr);
    ~TfrmFSOptions() override;

    // The controls' states, read by the file-system command after an OK.
    zelk::FsOptionsWindowState state() const;

  private:
    void cbGzipChange();
    void cbUseSizeChange();

    std::unique_ptr<Ui::TfrmFSOptions> ui;
};
