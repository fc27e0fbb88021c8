// The scripted eSCL scanner as a program of its own, for tests that run the window: it listens on
// a free loopback port, prints "port N" on a line, and answers every job with one A4 page at
// 300 dpi until its standard input closes.

#include <cstdio>
#include <iostream>
#include <string>

#include "fake_escl_server.hpp"

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "Fake Scanner 3000";
    using velkora::test_support::FakePage;
    velkora::test_support::FakeScanner scanner = velkora::test_support::fake_scanner(
        {FakePage{200, velkora::test_support::a4_page_jpeg(true), false, false}}, name);
    scanner.pages_per_job = true;
    velkora::test_support::FakeEsclServer server(std::move(scanner));
    std::cout << "port " << server.port() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
