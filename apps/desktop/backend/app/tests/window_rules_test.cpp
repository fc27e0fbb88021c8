// What the window decides without the toolkit: where the view may go, accelerators, the close
// question, where the file dialogs start, and the wire of the page's bridge.

#include <functional>

#include <gtest/gtest.h>

#include "velkora-app/menu.hpp"
#include "velkora-app/window/accelerators.hpp"
#include "velkora-app/window/closing.hpp"
#include "velkora-app/window/dialog_folder.hpp"
#include "velkora-app/window/navigation.hpp"
#include "velkora-app/window/page_requests.hpp"

#include "app_fixture.hpp"
#include "test_documents.hpp"

using namespace velkora;
using namespace velkora::window;
using namespace velkora::test_support;

TEST(WindowNavigation, OnlyTheInterfaceOriginIsAPageOfTheProgram) {
    // The scheme and host are compared without regard to case, and after the host only the end of
    // the text, "/", "?" or "#" may follow. A plain prefix test would also accept
    // `localhost.evil`, `localhost:81` and `localhost@evil`; in the last one "localhost" is merely
    // the user part and the host is "evil".
    const std::pair<const char*, bool> cases[] = {
        {"velkora-ui://localhost/index.html", true},
        {"velkora-ui://localhost/", true},
        {"velkora-ui://localhost", true},
        {"velkora-ui://localhost?x=1", true},
        {"velkora-ui://localhost#top", true},
        {"VELKORA-UI://LOCALHOST/index.html", true},
        {"velkora-ui://localhost.evil/index.html", false},
        {"velkora-ui://localhost:81/index.html", false},
        {"velkora-ui://localhost@evil/index.html", false},
        {"velkora-ui://other/index.html", false},
        {"velkora://localhost/page/1/0/800", false},
        {"https://localhost/", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, expected] : cases) {
        EXPECT_EQ(is_ui_page(uri), expected) << uri;
        // Without extra origins both functions must agree, so one expected column serves them
        // both.
        EXPECT_EQ(may_navigate(uri), expected) << uri;
    }
}

TEST(WindowNavigation, ExtraOriginsAreAllowedOnlyWhereGiven) {
    const std::vector<std::string> extra{"velkora-foreign://localhost"};
    EXPECT_TRUE(may_navigate("velkora-foreign://localhost/foreign.html", extra));
    // An extra origin has to end where the host ends, just like the built-in one.
    EXPECT_FALSE(may_navigate("velkora-foreign://localhost.x/", extra));
    EXPECT_FALSE(may_navigate("velkora-foreign://localhost/foreign.html"));
    // The extra list widens only the call it is passed to. A page from such an origin may be
    // shown, yet it still does not count as a page of the program.
    EXPECT_FALSE(is_ui_page("velkora-foreign://localhost/foreign.html"));
}

TEST(WindowAccelerators, TextsBecomeToolkitAccelerators) {
    // Parts are separated by "+", yet a "+" in the key's place is the key itself, so "CmdOrCtrl++"
    // gives "plus". Letters become lowercase because Shift is written separately, punctuation
    // turns into the toolkit's key names, and modifier and key names are read in any case. Two
    // names for the same modifier give it once: "Control+CommandOrControl+A" is "<Control>a".
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+O", "<Control>o"},
        {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
        {"CmdOrCtrl+Alt+S", "<Control><Alt>s"},
        {"CmdOrCtrl+=", "<Control>equal"},
        {"CmdOrCtrl+-", "<Control>minus"},
        {"CmdOrCtrl+,", "<Control>comma"},
        {"CmdOrCtrl+0", "<Control>0"},
        {"CmdOrCtrl+Up", "<Control>Up"},
        {"CmdOrCtrl+Shift+]", "<Control><Shift>bracketright"},
        {"CmdOrCtrl+Shift+[", "<Control><Shift>bracketleft"},
        {"CmdOrCtrl++", "<Control>plus"},
        {"CmdOrCtrl+Plus", "<Control>plus"},
        {"ctrl+shift+pagedown", "<Control><Shift>Page_Down"},
        {"Control+CommandOrControl+A", "<Control>a"},
        {"Super+F12", "<Super>F12"},
        {"Option+Tab", "<Alt>Tab"},
        {"F5", "F5"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(gtk_accelerator(text), std::optional<std::string>(expected)) << text;
    }
}

TEST(WindowAccelerators, UnreadableTextsGiveNoAccelerator) {
    // Each text breaks one rule: no key at all, modifiers without a key, an unknown modifier, two
    // keys, a letter or key name that is not known, or an empty part before "+". Function keys are
    // refused at 0 and at 25, and a leading zero as in "F05" is not accepted either.
    for (const char* text : {"", "CmdOrCtrl+", "CmdOrCtrl+Shift", "Hyper+S", "CmdOrCtrl+S+T", "CmdOrCtrl+Ж", "F0",
                             "F25", "F05", "CmdOrCtrl+PgDn", "+S"}) {
        EXPECT_EQ(gtk_accelerator(text), std::nullopt) << text;
    }
}

TEST(WindowAccelerators, EveryAcceleratorOfTheMenuIsRead) {
    // Declared as std::function because the lambda calls itself through the captured reference; a
    // variable declared `auto` could not be named in its own initializer.
    std::function<void(const std::vector<MenuEntry>&)> visit = [&](const auto& entries) {
        for (const MenuEntry& e : entries) {
            if (!e.accelerator.empty()) {
                EXPECT_TRUE(gtk_accelerator(e.accelerator).has_value()) << e.id << " " << e.accelerator;
            }
            // Entries without an accelerator are not checked but still descended into, since a
            // submenu may hold entries that have one. An empty list ends the recursion.
            visit(e.entries);
        }
    };
    visit(app_menu_bar().submenus);
}

TEST(WindowClosing, AsksOnlyWhenDocumentsAreUnsaved) {
    // No unsaved documents means no question at all, which is different from a question with an
    // empty list.
    EXPECT_EQ(close_question({}), std::nullopt);
    const std::vector<std::string> one{"отчёт.pdf"};
    EXPECT_EQ(close_question(one), "Закрыть Велкору без сохранения? Не сохранены: «отчёт.pdf»");
    const std::vector<std::string> two{"a.pdf", "скан.png"};
    // Each name gets its own quotes and the names are joined with a comma, in the order given.
    EXPECT_EQ(close_question(two), "Закрыть Велкору без сохранения? Не сохранены: «a.pdf», «скан.png»");
}

TEST(WindowDialogs, StartBesideTheActiveDocumentElseInTheDocumentsFolder) {
    TempDir dir;
    const fs::path beside = dir / "договоры", documents = dir / "Документы";
    fs::create_directories(beside);
    fs::create_directories(documents);
    struct Case {
        // Inputs first, expected result last; an empty `start` means no folder is suggested to the
        // dialog.
        std::optional<fs::path> active, documents, start;
    };
    // The active document's folder wins if it exists, then the documents folder if that exists,
    // otherwise there is no suggestion. Only folders are looked at: `a.pdf` is not written until
    // later in this test, yet the first case already yields `beside`.
    const Case cases[] = {
        {beside / "a.pdf", documents, beside},
        {dir / "пропала" / "a.pdf", documents, documents},  // the document's folder is gone
        {std::nullopt, documents, documents},
        {std::nullopt, dir / "нет", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_start_folder(c.active, c.documents), c.start) << (c.active ? c.active->string() : "-");

    Harness h;
    // With nothing open there is no active path, which is the empty `active` of the table above.
    EXPECT_EQ(active_document_path(h.state().documents), std::nullopt);
    write_text(beside / "a.pdf", pages_pdf(1));
    write_text(beside / "b.pdf", pages_pdf(1));
    ASSERT_TRUE(h.call("open_document", {{"path", (beside / "a.pdf").string()}}));
    ASSERT_TRUE(h.call("open_document", {{"path", (beside / "b.pdf").string()}}));
    // The document opened last is the active one, so the answer is b.pdf although a.pdf is still
    // open.
    EXPECT_EQ(active_document_path(h.state().documents), beside / "b.pdf");
}

TEST(WindowPageRequests, CommandsCarryTheirArgumentsOrBytes) {
    auto invoke = parse_page_request(R"({"kind":"invoke","command":"go_to_page","args":{"page":3}})");
    ASSERT_TRUE(invoke.has_value()) << invoke.error();
    // The payload is a variant of Json and RawPayload. std::get throws when the other alternative
    // is held, so reading it also checks which form the parser chose.
    const auto& call = std::get<InvokeRequest>(*invoke);
    EXPECT_EQ(call.command, "go_to_page");
    EXPECT_EQ(std::get<Json>(call.payload), Json::parse(R"({"page":3})"));
    // A command is not a page service, so there is no service to name for it.
    EXPECT_FALSE(service_of(*invoke).has_value());

    auto no_args = parse_page_request(R"({"kind":"invoke","command":"refresh"})");
    ASSERT_TRUE(no_args.has_value());
    // Missing `args` become an empty object rather than null, so a command without arguments can
    // leave them out.
    EXPECT_EQ(std::get<Json>(std::get<InvokeRequest>(*no_args).payload), Json::object());

    // Arguments that are not an object reach the dispatcher as they are.
    auto odd = parse_page_request(R"({"kind":"invoke","command":"refresh","args":[1]})");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(std::get<Json>(std::get<InvokeRequest>(*odd).payload), Json::array({1}));

    auto bytes = parse_page_request(R"({"kind":"invoke","command":"save","bytes":[0,7,255]})");
    ASSERT_TRUE(bytes.has_value());
    // `bytes` in place of `args` selects the raw form; 0 and 255 are both ends of the allowed
    // range.
    EXPECT_EQ(std::get<RawPayload>(std::get<InvokeRequest>(*bytes).payload), (RawPayload{0, 7, 255}));
}

TEST(WindowPageRequests, ServicesReadTheirOptions) {
    auto open = parse_page_request(
        R"({"kind":"dialog-open","options":{"title":"Открыть","multiple":true,"directory":false,
            "filters":[{"name":"PDF","extensions":["pdf","PDF"]}]}})");
    // An ASSERT, not an EXPECT: dereferencing a result that holds an error is undefined, so the
    // test must stop before the next line.
    ASSERT_TRUE(open.has_value()) << open.error();
    const auto& o = std::get<OpenDialogRequest>(*open);
    EXPECT_EQ(o.title, "Открыть");
    EXPECT_TRUE(o.multiple);
    ASSERT_EQ(o.filters.size(), 1u);
    // Extensions are kept as written, in order and without merging "pdf" and "PDF".
    EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"pdf", "PDF"}));
    EXPECT_EQ(service_of(*open), PageService::DialogOpen);

    auto save = parse_page_request(R"({"kind":"dialog-save","options":{"defaultPath":"/tmp/a.pdf"}})");
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(std::get<SaveDialogRequest>(*save).default_path, "/tmp/a.pdf");

    // The two `kind` fields are separate: the outer one selects the request type, the one in
    // `options` the style of the message.
    auto confirm = parse_page_request(R"({"kind":"confirm","message":"Удалить?","options":{"kind":"warning"}})");
    ASSERT_TRUE(confirm.has_value());
    const auto& c = std::get<ConfirmRequest>(*confirm);
    EXPECT_EQ(c.message, "Удалить?");
    EXPECT_EQ(c.kind, MessageKind::Warning);
    // The request names no labels, so these are the defaults a page gets when it leaves them out.
    EXPECT_EQ(c.ok_label, "OK");
    EXPECT_EQ(c.cancel_label, "Отмена");

    auto alert = parse_page_request(R"({"kind":"message","message":"Готово"})");
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(std::get<MessageRequest>(*alert).message, "Готово");
    // These requests carry nothing but their kind, so only the service they map to is checked.
    EXPECT_EQ(service_of(*parse_page_request(R"({"kind":"restart"})")), PageService::ProcessRestart);
    EXPECT_EQ(service_of(*parse_page_request(R"({"kind":"update-check"})")), PageService::UpdaterCheck);

    auto focus = parse_page_request(R"({"kind":"field-focus","editing":true})");
    ASSERT_TRUE(focus.has_value());
    EXPECT_TRUE(std::get<FieldFocusRequest>(*focus).editing);
    EXPECT_EQ(service_of(*focus), std::nullopt);  // a page needs no grant to say where its focus is
    auto tooltips = parse_page_request(R"({"kind":"tooltips","shown":false})");
    ASSERT_TRUE(tooltips.has_value());
    EXPECT_FALSE(std::get<TooltipsRequest>(*tooltips).shown);
}

TEST(WindowPageRequests, MalformedRequestsAreRefusedWithTheirReason) {
    // The checks run from the outside in: valid JSON, an object, a string `kind`, a known kind,
    // then that kind's own fields. Wrong types are refused, not converted: neither "yes" nor 1
    // passes for a boolean. 256 is the first number that no longer fits a byte.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "malformed page request: "},
        {"[1]", "malformed page request: expected an object"},
        {R"({"command":"x"})", "malformed page request: `kind` must be a string"},
        {R"({"kind":"exit"})", "malformed page request: unknown kind `exit`"},
        {R"({"kind":"invoke"})", "malformed page request: `command` must be a string"},
        {R"({"kind":"invoke","command":"x","bytes":[256]})",
         "malformed page request: `bytes` must hold numbers 0 to 255"},
        {R"({"kind":"dialog-open","options":{"multiple":"yes"}})",
         "malformed page request: `multiple` must be a boolean"},
        {R"({"kind":"dialog-open","options":{"filters":[{"name":"x"}]}})",
         "malformed page request: a filter needs an array `extensions`"},
        {R"({"kind":"confirm","message":"?","options":{"kind":"question"}})",
         "malformed page request: unknown message kind `question`"},
        {R"({"kind":"field-focus","editing":1})", "malformed page request: `editing` must be a boolean"},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parse_page_request(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().kind(), ErrorKind::PageRequestMalformed) << text;
        // Only the beginning is compared, because for text that is not JSON further wording may
        // follow the fixed prefix.
        EXPECT_TRUE(parsed.error().text().starts_with(expected)) << text << " → " << parsed.error();
    }
}

// A reply is an object with a single key, `ok` or `err`. An event script first tests that the page
// has defined the receiving function, so an event sent to a page without it does nothing.
TEST(WindowPageRequests, RepliesAndEventsAreJson) {
    EXPECT_EQ(reply_text(Json::parse(R"({"a":[1,null]})")), R"({"ok":{"a":[1,null]}})");
    EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
    // An answer the command wrote as text is carried as it stands, never read back and dumped
    // again (which would write the escaped "é" as itself).
    EXPECT_EQ(reply_text(CommandValue::written(R"({"a":"\u00e9"})")), R"({"ok":{"a":"\u00e9"}})");
    // The quote inside the file name must be escaped in the reply, or it would end the JSON string
    // early.
    EXPECT_EQ(reply_text(std::unexpected(AppError::of(ErrorKind::CannotOpen, "a\"b", "нет"))),
              R"({"err":"Не удалось открыть «a\"b»: нет"})");
    // Names and payloads are JSON literals, so no text of theirs can end the call early.
    EXPECT_EQ(event_script("menu", Json("save-as\");alert(1)//")),
              R"(window.__velkoraShellEmit && window.__velkoraShellEmit("menu", "save-as\");alert(1)//");)");
    const std::vector<std::string> paths{"/tmp/a.pdf"};
    // Coordinates are written as floating-point numbers, so the whole number 10 comes out as 10.0.
    EXPECT_EQ(dump_json(drag_drop_payload(paths, 10, 20.5)),
              R"({"paths":["/tmp/a.pdf"],"position":{"x":10.0,"y":20.5}})");
}
