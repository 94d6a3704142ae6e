#include "gui/Shell/SettingsWindow.h"

#include "core/Common/LangText.h"
#include "core/Privacy/ScanThread.h"
#include "core/Shell/Settings.h"
#include "gui/Common/SecureStorageOptIn.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"
#include "gui/Privacy/IgnoreListWindow.h"

#include <QCheckBox>
#include <QLabel>

namespace qv {

TfrmSettings::TfrmSettings() : TPictureDialog(QStringLiteral("Form440x250"), QSize(440, 250))
{
    setObjectName(QStringLiteral("frmSettings"));
    lblTopCaption->setText(ReadLangText("Settings", "Caption", "Settings"));
    const int left = 16, inner = width() - 2 * left;

    chkSecureStorage = new QCheckBox(this);
    chkSecureStorage->setObjectName(QStringLiteral("chkSecureStorage"));
    chkSecureStorage->setGeometry(left, 48, inner, 22);
    chkSecureStorage->setFont(UIFont(13, true));
    chkSecureStorage->setText(ReadLangText("Settings", "SecureStorage", "Offer the secure storage"));
    chkSecureStorage->setChecked(SecureStorageOffered(false));
    QLabel *storage = MakePageLabel(this, QRect(left + 22, 72, inner - 22, 36), 12, false, kPageTextColor, true);
    storage->setText(ReadLangText("Settings", "SecureStorageDesc",
                                  "A document vault, a password manager and secure notes behind a master "
                                  "password, on the ID Protection page."));

    QLabel *ignored = MakePageLabel(this, QRect(left, 122, inner - 167, 40), 12, false, kPageTextColor, true);
    ignored->setText(ReadLangText("Settings", "IgnoredDesc",
                                  "Findings you chose to ignore are not reported again."));
    btnIgnored = MakePageButton(this, QRect(width() - left - 157, 126, 157, 31), QStringLiteral("Button157x31"),
                                ReadLangText("Settings", "Ignored", "Ignored findings"));
    btnIgnored->setObjectName(QStringLiteral("btnIgnored"));
    connect(btnIgnored, &TImageButton::Click, this, [] { ShowIgnoreList(); });

    chkOcr = new QCheckBox(this);
    chkOcr->setObjectName(QStringLiteral("chkOcr"));
    chkOcr->setGeometry(left, 168, inner, 22);
    chkOcr->setFont(UIFont(12, false));
    chkOcr->setText(ReadLangText("Settings", "Ocr", "Read the text in pictures (OCR)"));
    chkOcr->setChecked(OcrSetting());

    btnCancel = MakePageButton(this, QRect(width() - left - 120, 204, 120, 32), QStringLiteral("Button120x32"),
                               ReadLangText("Buttons", "Cancel", "Cancel"));
    btnOk = MakePageButton(this, QRect(btnCancel->x() - 10 - 120, 204, 120, 32), QStringLiteral("Button120x32"),
                           ReadLangText("Buttons", "OK", "OK"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });
}

void TfrmSettings::btnOkClick()
{
    if (!RegWriteInteger(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kSecureStorageValue),
                         chkSecureStorage->isChecked() ? 1 : 0)) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    if (!RegWriteBool(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kOcrSettingValue),
                      chkOcr->isChecked())) {
        MessageForm(SettingsWriteError(), kMessageInform);
        return;
    }
    CloseModal(mrOk);
}

void ShowSettings()
{
    TfrmSettings window;
    window.ShowModal();
}

} // namespace qv
