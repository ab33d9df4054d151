// Text box benchmark: a tap on a title and the opening of the full-text view, with
// texts that are one long word and with ordinary prose.
//
// Each case runs in a child process on Qt's offscreen platform: the feed-choice form,
// the titles form (shown) and the full-text view, with one title whose description is
// the case's text. Measured: from the tap on the title (the click handler, which also
// appends the description) until a round of the event loop has run with the text box
// painted; and from the full-text picture until the view's own loop runs with its text
// box painted. A child that takes longer than the limit is ended and shown as "> limit".
// Goals: within 0.5 s for 1 MB, within 5 s for 10 MB, and the cost of the words growing
// no faster than their length (10 MB within 10 x the 1 MB time plus 0.5 s). The exit
// status is 1 when a goal is missed.
//
//   bench_memo                     the benchmark
//   bench_memo --case KIND BYTES   (internal) one case (KIND word or prose): seconds
//                                  of the tap and of the full-text view on stdout

#include "bench_support.h"

#include "feed/rssitem.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "platform/application.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/workarea.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kLimitSeconds = 60;
constexpr double kGoal1MB = 0.5;
constexpr double kGoal10MB = 5.0;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

std::string MakeText(const std::string& kind, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 64);
    if (kind == "word") {
        // One word without a blank or a line end, of varied letters.
        const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (std::size_t i = 0; i < bytes; ++i)
            text += letters[(i * 7 + i / 61) % (sizeof letters - 1)];
        return text;
    }
    // Prose: sentences in paragraphs of about 600 bytes.
    bench::Random rng;
    while (text.size() < bytes) {
        std::string paragraph;
        while (paragraph.size() < 600)
            paragraph += bench::Sentence(rng, 12) + ". ";
        text += paragraph + "\r\n";
    }
    text.resize(bytes);
    return text;
}

// One case in this process; prints the seconds of the tap and of the full-text view.
int RunCase(int argc, char** argv, const std::string& kind, std::size_t bytes)
{
    alarm(kLimitSeconds);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    platform::SetBoxHook([](const platform::BoxRequest& request) {
        std::fprintf(stderr, "box: %s\n", request.text.toStdString().c_str());
        return platform::BoxAnswer {};
    });
    // The work area of a 240 x 320 screen below its 26-pixel task bar.
    platform::SetWorkAreaOverride(QRect(0, 0, 240, 294));

    SingleFeedBitmap = std::make_unique<QImage>(32, 14, QImage::Format_RGB32);
    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    auto form5 = std::make_unique<TForm5>();
    Form5 = form5.get();
    form5->FormCreateEvent();
    auto form6 = std::make_unique<TForm6>();
    Form6 = form6.get();
    form6->FormCreateEvent();

    auto item = std::make_unique<TMyRSSitem>("Titolo", "");
    item->Description = MakeText(kind, bytes);
    const std::string title = item->Title;
    form5->AppendTitle(title, std::move(item));
    form5->Show();
    QApplication::processEvents();

    // The tap: the click handler, then a round of the loop that paints the text box.
    form5->titoli->SetItemIndex(0);
    const Clock::time_point tapStart = Clock::now();
    form5->titoliClick();
    form5->memoHTML->viewport()->repaint();
    QApplication::processEvents();
    const double tap = Seconds(Clock::now() - tapStart);

    // The full-text view: from the picture until the view's own loop runs.
    Clock::time_point viewUp;
    QTimer::singleShot(0, form6.get(), [&] {
        form6->Memo1->viewport()->repaint();
        QApplication::processEvents();
        viewUp = Clock::now();
        form6->Close();
    });
    const Clock::time_point fullStart = Clock::now();
    form5->Image1Click();
    const double full = Seconds(viewUp - fullStart);

    const bool whole = form6->Memo1->Text() == form5->memoHTML->Text()
        && form5->memoHTML->Text().size() == bytes + std::strlen("Titolo\r\n=============\r\n");
    std::printf("%.6f %.6f\n", tap, full);

    form2.reset();
    Form2 = nullptr;
    form6.reset();
    Form6 = nullptr;
    form5.reset();
    Form5 = nullptr;
    SingleFeedBitmap.reset();
    return whole ? 0 : 2;
}

struct Case {
    const char* kind;
    std::size_t bytes;
    const char* name;
};

struct Figures {
    std::optional<double> tap;
    std::optional<double> full;
};

Figures Measure(const Case& c)
{
    const bench::ChildRun run = bench::RunChild(
        { bench::Executable(), "--case", c.kind, std::to_string(c.bytes) }, true);
    Figures figures;
    if (run.status != 0) {
        if (run.status != 128 + SIGALRM)
            std::fprintf(stderr, "%s: the child ended with status %d\n", c.name, run.status);
        return figures;
    }
    double tap = 0;
    double full = 0;
    std::istringstream in(run.output);
    if (in >> tap >> full) {
        figures.tap = tap;
        figures.full = full;
    }
    return figures;
}

std::string Shown(const std::optional<double>& seconds)
{
    char text[32];
    if (seconds)
        std::snprintf(text, sizeof text, "%8.3f s", *seconds);
    else
        std::snprintf(text, sizeof text, "  > %u s", kLimitSeconds);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0)
        return RunCase(argc, argv, argv[2], std::strtoull(argv[3], nullptr, 10));

    const std::vector<Case> cases = {
        { "word", 100'000, "word of 100 KB" },
        { "word", 1'000'000, "word of 1 MB" },
        { "word", 10'000'000, "word of 10 MB" },
        { "prose", 1'000'000, "prose of 1 MB" },
    };
    std::printf("Text box: a tap on a title and the full-text view, until the loop is back\n");
    std::printf("%-16s %12s %12s\n", "text", "tap", "full text");
    std::vector<Figures> all;
    for (const Case& c : cases) {
        all.push_back(Measure(c));
        std::printf("%-16s %12s %12s\n", c.name, Shown(all.back().tap).c_str(), Shown(all.back().full).c_str());
        std::fflush(stdout);
    }

    bool met = true;
    const auto within = [&met](const char* what, const std::optional<double>& seconds, double goal) {
        const bool ok = seconds && *seconds <= goal;
        std::printf("goal %-40s %s\n", what, ok ? "met" : "MISSED");
        met = met && ok;
    };
    const auto worst = [](const Figures& f) -> std::optional<double> {
        if (!f.tap || !f.full)
            return std::nullopt;
        return std::max(*f.tap, *f.full);
    };
    within("1 MB word within 0.5 s (each)", worst(all[1]), kGoal1MB);
    within("1 MB prose within 0.5 s (each)", worst(all[3]), kGoal1MB);
    within("10 MB word within 5 s (each)", worst(all[2]), kGoal10MB);
    const std::optional<double> oneMB = worst(all[1]);
    within("10 MB word within 10 x the 1 MB word + 0.5 s", worst(all[2]), oneMB ? 10 * *oneMB + 0.5 : 0);
    return met ? 0 : 1;
}
