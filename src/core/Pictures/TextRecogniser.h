#pragma once
// Text recognition of picture pages through Tesseract: one engine a thread (with its
// orientation detector), loaded with the English data the first time the thread reads a page
// and reused for every page after.

#include "core/Pictures/PictureDecoder.h"

#include <QStringList>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace qv {

// Tesseract runs parts of its recognition as parallel loops (OpenMP) whose threads spin while
// they wait. A scan already reads on every core, one engine a worker, so the loops' threads
// only compete with the other workers: on a loaded machine a page took 58 s instead of 0.9 s.
// Each engine therefore keeps to its own thread. The OpenMP runtime reads its limit
// (OMP_THREAD_LIMIT) once, when the program is loaded, so a program that reads pictures calls
// this first thing in main: when the limit is not set it sets it to 1 and starts the program
// again in place with the same arguments; there the limit leaves the environment again (the
// runtime has read it), so programs started from this one do not inherit it. A limit the user
// set is left as it is.
void KeepRecognitionToOneThread(char **Argv);

// What was recognised on one page.
struct TRecognisedPage {
    QStringList Lines;     // in reading order, without empty lines
    int TurnedDegrees = 0; // how far the page was turned clockwise to be upright
    bool TimedOut = false; // recognition stopped at the page's deadline; Lines holds what it had
};

class TTextRecogniser {
public:
    // The engine of the calling thread. Throws EDocumentError when the recognition data is not
    // installed (then every later call on the thread tries again).
    static TTextRecogniser &ForThisThread();

    TTextRecogniser();
    ~TTextRecogniser();
    TTextRecogniser(const TTextRecogniser &) = delete;
    TTextRecogniser &operator=(const TTextRecogniser &) = delete;

    // Finds the page's orientation (when the page holds enough text to tell), turns it upright,
    // scales it down to kMaxRecognisedPixels and recognises its text, for at most
    // Milliseconds.
    TRecognisedPage read(TPix Page, int Milliseconds);

private:
    // Recognises the page as it stands into Result (its lines and whether the deadline ended
    // it); returns the words' mean confidence, 0 to 100.
    int recognise(Pix &Page, int Milliseconds, TRecognisedPage &Result);

    std::unique_ptr<tesseract::TessBaseAPI> m_api; // the text, with the English data
    std::unique_ptr<tesseract::TessBaseAPI> m_osd; // the orientation, with its own data
};

} // namespace qv
