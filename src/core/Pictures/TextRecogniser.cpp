#include "core/Pictures/TextRecogniser.h"

#include "core/Common/Errors.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace qv {

namespace {

// Below this confidence the orientation detector is guessing (a page with a few words only):
// the page is read as it stands.
constexpr float kMinOrientationConfidence = 1.5f;

thread_local std::unique_ptr<TTextRecogniser> tRecogniser;

// A reading whose words have a mean confidence below this (0 to 100) is not taken as it stands
// when the orientation was not detected.
constexpr int kRetryTurnedBelowConfidence = 60;

} // namespace

void KeepRecognitionToOneThread(char **Argv)
{
    // The mark of the start in place: the runtime has read its limit by now (it is loaded with
    // the program), so the limit leaves the environment again, and programs this one starts
    // (the desktop's opener, say) get the environment the user gave.
    static const char kRestarted[] = "QUORVANE_RECOGNITION_ONE_THREAD";
    if (std::getenv(kRestarted)) {
        unsetenv(kRestarted);
        unsetenv("OMP_THREAD_LIMIT");
        return;
    }
    if (std::getenv("OMP_THREAD_LIMIT") || !Argv || !Argv[0])
        return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    setenv(kRestarted, "1", 1);
    execv("/proc/self/exe", Argv);
    // Not started again (no /proc): the program goes on with the runtime's default.
    unsetenv(kRestarted);
    unsetenv("OMP_THREAD_LIMIT");
}

namespace {

// The recognition data of the system locale's language (its ISO 639-2 code, as the data files are
// named) when the engine has it and it is not English; empty otherwise.
std::string LocaleLanguage(tesseract::TessBaseAPI &Api)
{
    const QString code = QLocale::languageToCode(QLocale::system().language(), QLocale::ISO639Part2T);
    if (code.isEmpty() || code == QLatin1String("eng"))
        return {};
    std::vector<std::string> installed;
    Api.GetAvailableLanguagesAsVector(&installed);
    const std::string wanted = code.toStdString();
    return std::find(installed.begin(), installed.end(), wanted) != installed.end() ? wanted : std::string();
}

} // namespace

TTextRecogniser &TTextRecogniser::ForThisThread()
{
    if (!tRecogniser)
        tRecogniser = std::make_unique<TTextRecogniser>();
    return *tRecogniser;
}

TTextRecogniser::TTextRecogniser()
    : m_api(std::make_unique<tesseract::TessBaseAPI>()), m_osd(std::make_unique<tesseract::TessBaseAPI>())
{
    SilenceLeptonica();
    // The engines' remarks (resolution guesses, say) go nowhere rather than to the terminal.
    m_api->SetVariable("debug_file", "/dev/null");
    m_osd->SetVariable("debug_file", "/dev/null");
    if (m_api->Init(nullptr, "eng") != 0)
        throw EDocumentError(QStringLiteral("Pictures cannot be read: the English text recognition data "
                                            "(tesseract-ocr-eng) is not installed"));
    // The user's own language beside English, where its data is installed (tesseract-ocr-deu on
    // a German desktop, say), so that the words around a number are read as they are written.
    if (const std::string extra = LocaleLanguage(*m_api); !extra.empty()) {
        m_api->End();
        if (m_api->Init(nullptr, ("eng+" + extra).c_str()) != 0 && m_api->Init(nullptr, "eng") != 0)
            throw EDocumentError(QStringLiteral("Pictures cannot be read: the text recognition data cannot be "
                                                "loaded"));
    }
    if (m_osd->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        throw EDocumentError(QStringLiteral("Pictures cannot be read: the orientation data "
                                            "(tesseract-ocr-osd) is not installed"));
    m_osd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

TTextRecogniser::~TTextRecogniser()
{
    m_osd->End();
    m_api->End();
}

TRecognisedPage TTextRecogniser::read(TPix Page, int Milliseconds)
{
    TRecognisedPage result;
    Page = BoundedForRecognition(std::move(Page));
    // Orientation first, by the detector with its own data (tesseract-ocr-osd).
    m_osd->SetImage(Page.get());
    int degrees = 0;
    float confidence = 0;
    const char *script = nullptr;
    float scriptConfidence = 0;
    const bool detected = m_osd->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_osd->Clear();
    const bool turned = detected && confidence >= kMinOrientationConfidence && degrees % 90 == 0;
    if (turned && degrees != 0) {
        // The detector gives the page's clockwise rotation; turning it back makes it upright.
        result.TurnedDegrees = (360 - degrees) % 360;
        Page = TurnedClockwise(std::move(Page), result.TurnedDegrees / 90);
    }
    QElapsedTimer clock;
    clock.start();
    int meanConfidence = recognise(*Page, Milliseconds, result);
    // A page the detector could not tell (a line or two, a screenshot's snippet) that reads
    // badly may be upside down: read turned round too, the better reading wins.
    const qint64 left = Milliseconds - clock.elapsed();
    if (!turned && !result.TimedOut && meanConfidence < kRetryTurnedBelowConfidence && left > 0) {
        TRecognisedPage other;
        other.TurnedDegrees = 180;
        const TPix round = TurnedClockwise(std::move(Page), 2);
        if (recognise(*round, int(left), other) > meanConfidence)
            result = std::move(other);
    }
    TFileProgressScope::Report(1.0); // the page is read
    return result;
}

int TTextRecogniser::recognise(Pix &Page, int Milliseconds, TRecognisedPage &Result)
{
    m_api->SetImage(&Page);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(Milliseconds);
    // A cancel of the scan, or the file's time running out, stops the recognition where it is,
    // as it stops every reader's loop: the engine asks between words, and what the budget
    // throws is kept until the engine has returned.
    std::exception_ptr stopped;
    monitor.cancel_this = &stopped;
    monitor.cancel = [](void *stop, int) {
        try {
            TScanBudgetScope::ChargeBytes(0); // reads the clock every time, unlike Poll
        } catch (...) {
            *static_cast<std::exception_ptr *>(stop) = std::current_exception();
            return true;
        }
        return false;
    };
    // How far the engine has come through the page's words reaches the scan's progress.
    monitor.progress_callback2 = [](tesseract::ETEXT_DESC *progress, int, int, int, int) {
        TFileProgressScope::Report(progress->progress / 100.0);
        return true;
    };
    const int status = m_api->Recognize(&monitor);
    if (!stopped && TScanBudgetScope::CancelRequested()) {
        try {
            TScanBudgetScope::Poll();
        } catch (...) {
            stopped = std::current_exception();
        }
    }
    if (stopped) {
        m_api->Clear();
        std::rethrow_exception(stopped); // ends the file: cancelled, or out of time
    }
    Result.TimedOut = monitor.deadline_exceeded();
    if (status != 0 && !Result.TimedOut) {
        m_api->Clear();
        throw EDocumentError(QStringLiteral("The picture's text could not be recognised"));
    }
    const std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    const int confidence = m_api->MeanTextConf();
    m_api->Clear();
    if (text) {
        for (const QString &line : QString::fromUtf8(text.get()).split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                Result.Lines.append(trimmed);
        }
    }
    return confidence;
}

} // namespace qv
