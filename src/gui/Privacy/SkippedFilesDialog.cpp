#include "gui/Privacy/SkippedFilesDialog.h"

#include "core/Common/LangText.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/PageLook.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace qv {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 380;

} // namespace

TfrmSkippedFiles::TfrmSkippedFiles(const QList<QPair<QString, QString>> &Files)
{
    setObjectName(QStringLiteral("frmSkippedFiles"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    lblCaption = MakePageLabel(this, QRect(16, 8, kWidth - 32, 28), 15, true, kPageTitleColor);
    lblCaption->setText(ReadLangText("Privacy", "SkippedCaption", "Files the scan passed over"));

    lvFiles = new QTreeWidget(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setGeometry(16, 42, kWidth - 32, kHeight - 42 - 56);
    lvFiles->setColumnCount(2);
    lvFiles->setHeaderLabels(
        {ReadLangText("Vault", "Location", "Location"), ReadLangText("Privacy", "SkippedReason", "Reason")});
    lvFiles->setRootIsDecorated(false);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setTextElideMode(Qt::ElideMiddle);
    lvFiles->setColumnWidth(0, (kWidth - 32) * 3 / 5);
    lvFiles->header()->setStretchLastSection(true);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(Files.size());
    for (const auto &[location, reason] : Files) {
        auto *row = new QTreeWidgetItem({location, reason});
        row->setToolTip(0, location);
        row->setToolTip(1, reason);
        rows.append(row);
    }
    lvFiles->addTopLevelItems(rows);

    btnClose = MakePageButton(this, QRect(kWidth - 16 - 120, kHeight - 46, 120, 32),
                              QStringLiteral("Button120x32"), ReadLangText("Buttons", "Close", "Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &TImageButton::Click, this, [this] { CloseModal(mrOk); });
}

void ShowSkippedFiles(const QList<QPair<QString, QString>> &Files)
{
    TfrmSkippedFiles dialog(Files);
    dialog.ShowModal();
}

} // namespace qv
