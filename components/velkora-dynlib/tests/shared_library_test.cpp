// The late-bound libraries against the installed ones, and the errors of a library or function
// that is not there.

#include "velkora-dynlib/shared_library.hpp"

#include <cstring>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "velkora-dynlib/avahi.hpp"
#include "velkora-dynlib/cairo.hpp"
#include "velkora-dynlib/cups.hpp"
#include "velkora-dynlib/curl.hpp"
#include "velkora-dynlib/freexl.hpp"
#include "velkora-dynlib/hyphen.hpp"
#include "velkora-dynlib/tiff.hpp"
#include "velkora-dynlib/zip.hpp"

namespace velkora::dynlib {
namespace {

TEST(LateBoundLibrary, AbsentFileIsAnErrorNamingIt) {
    const auto opened = SharedLibrary::open("libvelkora-absent.so.7");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, LoadError::Kind::NotLoaded);
    const std::string text = describe(opened.error());
    EXPECT_TRUE(text.starts_with("библиотека libvelkora-absent.so.7 не загружается: ")) << text;
    // The loader's reason follows, without the file name repeated in front of it.
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
}

TEST(LateBoundLibrary, AbsentFunctionIsAnErrorNamingIt) {
    const auto libc = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value()) << describe(libc.error());
    decltype(&::strlen) found = nullptr;
    ASSERT_TRUE(libc->bind("strlen", found).has_value());
    EXPECT_EQ(found("четыре"), std::string_view("четыре").size());

    void (*absent)() = nullptr;
    const auto missing = libc->bind("velkora_no_such_function", absent);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, LoadError::Kind::FunctionMissing);
    EXPECT_EQ(describe(missing.error()), "в библиотеке libc.so.6 нет функции velkora_no_such_function");
    EXPECT_EQ(absent, nullptr);
}

// Every function of every table is found in the library this machine has installed: a soname or
// a function name that drifted from the headers shows here, not in a user's first print.
TEST(LateBoundLibrary, EachTableBindsAgainstTheInstalledLibrary) {
    const auto text = [](const auto& loaded) { return loaded ? std::string() : describe(loaded.error()); };
    EXPECT_TRUE(curl_library().has_value()) << text(curl_library());
    EXPECT_TRUE(cups_library().has_value()) << text(cups_library());
    EXPECT_TRUE(avahi_library().has_value()) << text(avahi_library());
    EXPECT_TRUE(cairo_library().has_value()) << text(cairo_library());
    EXPECT_TRUE(zip_library().has_value()) << text(zip_library());
    EXPECT_TRUE(tiff_library().has_value()) << text(tiff_library());
    EXPECT_TRUE(freexl_library().has_value()) << text(freexl_library());
    EXPECT_TRUE(hyphen_library().has_value()) << text(hyphen_library());
    // Loaded once: the same table each time.
    EXPECT_EQ(&curl_library(), &curl_library());
}

// Features start on any thread: the threads that ask first, together, share one binding.
TEST(LateBoundLibrary, ThreadsAskingTogetherShareOneBinding) {
    constexpr std::size_t kThreads = 8;
    std::vector<const CairoLibrary*> tables(kThreads);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&tables, i] {
                const auto& cairo = cairo_library();
                tables[i] = cairo ? &*cairo : nullptr;
            });
        }
    }
    EXPECT_EQ(std::set<const CairoLibrary*>(tables.begin(), tables.end()).size(), 1u);
    ASSERT_NE(tables.front(), nullptr);
    EXPECT_NE(tables.front()->cairo_create, nullptr);
}

}  // namespace
}  // namespace velkora::dynlib
