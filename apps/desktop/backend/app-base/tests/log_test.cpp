#include "velkora-app-base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_base_fixture.hpp"

namespace fs = std::filesystem;
using velkora::test_support::TempDir;
constexpr auto read_file = velkora::test_support::read_text;
using velkora::format_log_line;
using velkora::log_line;
using velkora::LogSink;

namespace {

// Captures what a sink writes to "standard error" through a temporary file descriptor.
struct CapturedStderr {
    TempDir dir;
    int fd;
    CapturedStderr() { fd = ::open((dir.path() / "stderr").c_str(), O_RDWR | O_CREAT, 0600); }
    ~CapturedStderr() { ::close(fd); }
    std::string text() const { return read_file(dir.path() / "stderr"); }
};

velkora::LogClock fixed_clock(std::int64_t seconds) {
    return [seconds] { return seconds; };
}

}  // namespace

TEST(LogLineFormat, TimeOfDayInUtc) {
    struct Case {
        std::int64_t seconds;
        std::string_view text;
        std::string expected;
    };
    const Case cases[] = {
        {0, "начало", "00:00:00 начало\n"},
        {86399, "конец дня", "23:59:59 конец дня\n"},
        {86400 * 20000, "полночь", "00:00:00 полночь\n"},
        {86400 * 20000 + 86399, "x", "23:59:59 x\n"},
        {3600 * 13 + 60 * 7 + 5, "шрифты: набор загружен", "13:07:05 шрифты: набор загружен\n"},
        {-5, "до 1970", "00:00:00 до 1970\n"},
        {3661, "", "01:01:01 \n"},
        // Control characters of outside texts are written out: no line of their own, no
        // terminal escape.
        {0, "две\nстроки", "00:00:00 две\\nстроки\n"},
        {0,
         "сканер «a\r\tb\x1b[2J\x7f"
         "»",
         "00:00:00 сканер «a\\r\\tb\\x1b[2J\\x7f»\n"},
        {0,
         "C1 \xc2\x9b"
         "31m, \xc2\xa0 и ё",
         "00:00:00 C1 \\u009b31m, \xc2\xa0 и ё\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_log_line(c.seconds, c.text), c.expected) << c.seconds;
    }
}

// A text from outside of megabytes (a scanner's name) is cut at the limit, at a character's
// start, and says so; a text of the limit's length is written whole.
TEST(LogLineFormat, LongTextsAreCutAtTheLimit) {
    const std::string at_limit(velkora::kMaxLogTextBytes, 'a');
    EXPECT_EQ(format_log_line(0, at_limit), "00:00:00 " + at_limit + "\n");

    std::string name = "сканер «";
    while (name.size() < 2'400'000) name += "Ж";  // two bytes each, from an odd offset: the limit splits one
    const std::string line = format_log_line(0, name);
    ASSERT_LE(line.size(), velkora::kMaxLogTextBytes + 64);
    EXPECT_TRUE(line.ends_with(std::string(velkora::kLogCutMark) + "\n"));
    const std::string kept = line.substr(9, line.size() - 10 - velkora::kLogCutMark.size());
    EXPECT_EQ(kept, name.substr(0, kept.size()));
    EXPECT_EQ(kept.size(), velkora::kMaxLogTextBytes - 1) << "cut before the character the limit splits";
}

TEST(LogSink, WritesTheLineToStandardErrorAndFile) {
    TempDir dir;
    CapturedStderr err;
    const auto folder = dir.path() / "a" / "b" / "logs";
    auto sink = LogSink::open(folder, fixed_clock(86399), err.fd);
    ASSERT_TRUE(sink->has_file());
    log_line(*sink, "запуск «Велкоры» 0.9.2, ресурсы: нет");
    EXPECT_EQ(read_file(folder / "velkora.log"), "23:59:59 запуск «Велкоры» 0.9.2, ресурсы: нет\n");
    EXPECT_EQ(err.text(), "23:59:59 запуск «Велкоры» 0.9.2, ресурсы: нет\n");
}

TEST(LogSink, TwoSinksAppendToOneFileAcrossRuns) {
    TempDir dir;
    { std::ofstream(dir.path() / "velkora.log") << "прошлый запуск\n"; }
    auto first = LogSink::open(dir.path(), fixed_clock(0), -1);
    auto second = LogSink::open(dir.path(), fixed_clock(1), -1);
    log_line(*first, "один");
    log_line(*second, "два");
    log_line(*first, "три");
    EXPECT_EQ(read_file(dir.path() / "velkora.log"), "прошлый запуск\n00:00:00 один\n00:00:01 два\n00:00:00 три\n");
}

TEST(LogSink, StandardErrorOnlyWhenTheFolderCannotBeCreated) {
    TempDir dir;
    CapturedStderr err;
    std::ofstream(dir.path() / "file") << "x";
    auto sink = LogSink::open(dir.path() / "file" / "logs", fixed_clock(60), err.fd);
    EXPECT_FALSE(sink->has_file());
    log_line(*sink, "окно: заметка");
    EXPECT_EQ(err.text(), "00:01:00 окно: заметка\n");
    EXPECT_FALSE(fs::exists(dir.path() / "file" / "logs"));
}

TEST(LogSink, ConcurrentLinesNeverInterleave) {
    TempDir dir;
    auto sink = LogSink::open(dir.path(), fixed_clock(0), -1);
    const std::string long_text(5000, 'z');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) log_line(*sink, long_text);
        });
    }
    for (auto& t : threads) t.join();
    std::istringstream lines(read_file(dir.path() / "velkora.log"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line, "00:00:00 " + long_text);
        ++count;
    }
    EXPECT_EQ(count, 400);
}

// Lines written after a place was kept wait for its line, with their own time stamps, in both
// outputs; a place given up unfilled lets them through in their order.
TEST(LogSink, LinesAfterAHeldPlaceWaitForItsLine) {
    TempDir dir;
    CapturedStderr err;
    auto seconds = std::make_shared<std::int64_t>(0);
    auto sink = LogSink::open(
        dir.path(), [seconds] { return *seconds; }, err.fd);
    log_line(*sink, "запуск");
    velkora::HeldLogLine place(sink);
    *seconds = 1;
    std::thread([&] { log_line(*sink, "открыт"); }).join();
    EXPECT_EQ(read_file(dir.path() / "velkora.log"), "00:00:00 запуск\n");
    *seconds = 2;
    place.write("PDFium загружен");
    const std::string filled = "00:00:00 запуск\n00:00:02 PDFium загружен\n00:00:01 открыт\n";
    EXPECT_EQ(read_file(dir.path() / "velkora.log"), filled);
    EXPECT_EQ(err.text(), filled);
    log_line(*sink, "дальше");
    EXPECT_EQ(read_file(dir.path() / "velkora.log"), filled + "00:00:02 дальше\n");

    {
        velkora::HeldLogLine unfilled(sink);
        log_line(*sink, "первая");
        log_line(*sink, "вторая");
    }
    EXPECT_EQ(read_file(dir.path() / "velkora.log"), filled + "00:00:02 дальше\n00:00:02 первая\n00:00:02 вторая\n");
}

namespace {

std::vector<std::string> lines_in(const fs::path& file) {
    std::vector<std::string> out;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

std::uint64_t size_or_zero(const fs::path& file) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    return ignored ? 0 : size;
}

}  // namespace

// A log that reaches its size becomes velkora.log.1 and a new one begins: the two hold the last
// lines written, in order and without a gap, each within the size; the next run appends below it.
TEST(LogSink, TheFileKeepsWithinItsSizeWithThePreviousOneBesideIt) {
    TempDir dir;
    constexpr std::uint64_t kLimit = 1000;
    {
        auto sink = LogSink::open(dir.path(), fixed_clock(0), -1, kLimit);
        for (int i = 0; i < 300; ++i) log_line(*sink, "строка " + std::to_string(i));
    }
    const fs::path log = dir.path() / "velkora.log";
    const fs::path previous = dir.path() / "velkora.log.1";
    EXPECT_LE(size_or_zero(log), kLimit);
    EXPECT_LE(size_or_zero(previous), kLimit);
    std::vector<std::string> kept = lines_in(previous);
    for (std::string& line : lines_in(log)) kept.push_back(std::move(line));
    ASSERT_GT(kept.size(), 20u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], "00:00:00 строка " + std::to_string(300 - kept.size() + i));

    const std::uint64_t before = size_or_zero(log);
    auto next_run = LogSink::open(dir.path(), fixed_clock(1), -1, kLimit);
    log_line(*next_run, "снова");
    EXPECT_EQ(lines_in(log).back(), "00:00:01 снова");
    EXPECT_EQ(size_or_zero(log), before + std::string("00:00:01 снова\n").size());
}

// A log far past its size (a 3 MB one, a sparse one of 20 GB) leaves only its tail, from a line's
// start, as velkora.log.1, and the run starts a new file.
TEST(LogSink, AFileFarPastItsSizeLeavesOnlyItsTail) {
    constexpr std::uint64_t kLimit = 64 * 1024;
    for (const bool sparse : {false, true}) {
        TempDir dir;
        const fs::path log = dir.path() / "velkora.log";
        if (sparse) {
            std::ofstream(log) << "первая\n";
            fs::resize_file(log, std::uint64_t{20} << 30);
        } else {
            std::ofstream out(log);
            for (int i = 0; i < 100'000; ++i) out << "00:00:00 прошлая строка " << i << "\n";
        }
        auto sink = LogSink::open(dir.path(), fixed_clock(0), -1, kLimit);
        log_line(*sink, "запуск");
        EXPECT_EQ(read_file(log), "00:00:00 запуск\n") << sparse;
        const fs::path previous = dir.path() / "velkora.log.1";
        EXPECT_LE(size_or_zero(previous), kLimit) << sparse;
        EXPECT_GT(size_or_zero(previous), kLimit - 100) << sparse;
        if (!sparse) {
            const std::vector<std::string> tail = lines_in(previous);
            ASSERT_FALSE(tail.empty());
            EXPECT_TRUE(tail.front().starts_with("00:00:00 прошлая строка ")) << tail.front();
            EXPECT_EQ(tail.back(), "00:00:00 прошлая строка 99999");
        }
    }
}

// Two programs writing one log (two sinks, as two processes have two descriptors): the one that
// finds the file put aside by the other goes on in the new one instead of putting it aside again.
TEST(LogSink, TwoProgramsWritingOneLogTakeTurns) {
    TempDir dir;
    constexpr std::uint64_t kLimit = 2000;
    auto first = LogSink::open(dir.path(), fixed_clock(0), -1, kLimit);
    auto second = LogSink::open(dir.path(), fixed_clock(1), -1, kLimit);
    for (int i = 0; i < 300; ++i) {
        log_line(*first, "первый " + std::to_string(i));
        log_line(*second, "второй " + std::to_string(i));
    }
    const fs::path log = dir.path() / "velkora.log";
    EXPECT_LE(size_or_zero(log), kLimit + 100);
    EXPECT_LE(size_or_zero(dir.path() / "velkora.log.1"), 2 * kLimit + 100);
    EXPECT_EQ(lines_in(log).back(), "00:00:01 второй 299");
    const std::string both = read_file(dir.path() / "velkora.log.1") + read_file(log);
    EXPECT_NE(both.find("00:00:00 первый 299\n"), std::string::npos);
}
