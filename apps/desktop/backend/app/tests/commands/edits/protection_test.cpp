// Password protection through velkora-cmd over files qpdf encrypts in each of its ways, opened
// with the user and with the owner password, then saved as they are, protected anew or freed of
// their password. qpdf --show-encryption says which password each written file takes and what it
// permits; pdftotext reads the text back through it.

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_session.hpp"

using namespace velkora::test_support;

namespace {

constexpr const char* kUser = "user";
constexpr const char* kOwner = "owner";
constexpr const char* kNewUser = "новый";

// One way qpdf encrypts: its key and cipher arguments, with or without restrictions.
struct Variant {
    std::string name;
    std::string user;  // empty: the file opens without a password
    std::string qpdf_arguments;
    bool restricted;
};

const std::vector<Variant> kVariants = {
    {"rc4-40", kUser, "40 --print=n --modify=n", true},
    {"rc4-128", kUser, "128 --use-aes=n", false},
    {"rc4-128-v4", kUser, "128 --use-aes=n --force-V4 --print=none", true},
    {"aes-128", kUser, "128 --use-aes=y", false},
    {"aes-128-clear-metadata", kUser, "128 --use-aes=y --cleartext-metadata --modify=none", true},
    {"aes-256-r5", kUser, "256 --force-R5 --extract=n", true},
    {"aes-256", kUser, "256", false},
    {"aes-256-empty-user", "", "256 --print=low --modify=form", true},
};

// ProtectWithOwner gives the owner password with the new password, as the password dialog does
// once it has asked for it.
enum class Action { Save, ProtectAnew, ProtectWithOwner, Remove };
constexpr Action kActions[] = {Action::Save, Action::ProtectAnew, Action::ProtectWithOwner, Action::Remove};
constexpr std::size_t kActionCount = std::size(kActions);

const char* action_name(Action action) {
    switch (action) {
        case Action::Save: return "save";
        case Action::ProtectAnew: return "protect";
        case Action::ProtectWithOwner: return "protect-owner";
        case Action::Remove: return "remove";
    }
    return "";
}

// What qpdf reports of a file for one password.
struct Encryption {
    bool encrypted = false;
    std::string revision;
    std::string permissions;
    std::string supplied;  // "user", "owner" or "wrong"
};

Encryption encryption_of(const fs::path& file, const std::string& password) {
    Encryption out;
    out.encrypted = run_tool("qpdf --is-encrypted " + quoted(file)).exit_code == 0;
    if (!out.encrypted) return out;
    const ToolRun shown = run_tool("qpdf --password=" + shell_word(password) + " --show-encryption " + quoted(file));
    std::smatch found;
    if (std::regex_search(shown.out, found, std::regex(R"(R = (\d+))"))) out.revision = found[1];
    if (std::regex_search(shown.out, found, std::regex(R"(P = (-?\d+))"))) out.permissions = found[1];
    if (shown.out.find("Supplied password is owner password") != std::string::npos) {
        out.supplied = "owner";
    } else if (shown.out.find("Supplied password is user password") != std::string::npos) {
        out.supplied = "user";
    } else {
        out.supplied = "wrong";
    }
    return out;
}

// One case: a variant opened with one of its passwords, then one action and save_as.
struct Case {
    const Variant* variant;
    bool with_owner;
    Action action;
    fs::path input;
    fs::path output;
    std::vector<Json> lines;
    std::vector<std::optional<std::string>> errors;  // per line: the error it must answer, if any
};

void add_line(Case& c, Json line, std::optional<std::string> error = std::nullopt) {
    c.lines.push_back(std::move(line));
    c.errors.push_back(std::move(error));
}

// The command lines of a case. A restricted file opened with the user password needs its owner
// password to be protected anew or freed: the first try is refused with the text that asks for it.
Case make_case(const Variant& variant, const fs::path& input, bool with_owner, Action action, const fs::path& output) {
    Case c{&variant, with_owner, action, input, output, {}, {}};
    Json open_args = {{"path", input.string()}};
    if (with_owner) {
        open_args["password"] = kOwner;
    } else if (!variant.user.empty()) {
        open_args["password"] = variant.user;
    }
    add_line(c, command("open_document", open_args));
    const bool asks_owner = variant.restricted && !with_owner;
    if (action == Action::ProtectAnew) {
        if (asks_owner) {
            add_line(c, command("protect_document", {{"password", kNewUser}}),
                     "Чтобы сменить пароль, введите пароль владельца");
            add_line(c, command("protect_document", {{"password", kNewUser}, {"ownerPassword", kUser}}),
                     "Неверный пароль владельца");
        }
        Json args = {{"password", kNewUser}};
        if (asks_owner) args["ownerPassword"] = kOwner;
        add_line(c, command("protect_document", args));
    } else if (action == Action::ProtectWithOwner) {
        // Another password than the file's owner password is refused, also where none is asked.
        add_line(c, command("protect_document", {{"password", kNewUser}, {"ownerPassword", "не тот"}}),
                 "Неверный пароль владельца");
        add_line(c, command("protect_document", {{"password", kNewUser}, {"ownerPassword", kOwner}}));
    } else if (action == Action::Remove) {
        if (asks_owner) {
            add_line(c, command("unprotect_document"), "Чтобы снять защиту, введите пароль владельца");
            add_line(c, command("unprotect_document", {{"ownerPassword", "wrong"}}), "Неверный пароль владельца");
        }
        add_line(c, command("unprotect_document", asks_owner ? Json{{"ownerPassword", kOwner}} : Json::object()));
    }
    add_line(c, save_as_command(output));
    return c;
}

std::string text_of(const fs::path& file, const std::string& password) {
    return run_tool("pdftotext -upw " + shell_word(password) + " " + quoted(file) + " -").out;
}

// The written file against what the user chose: a save keeps both passwords, the permissions
// and the revision; a new password keeps the owner password (when it was known) and the
// permissions; removing the password leaves the file unencrypted.
void check_written(const Case& c, const Encryption& original, const std::string& text) {
    const Variant& v = *c.variant;
    SCOPED_TRACE(v.name + (c.with_owner ? ", opened as owner, " : ", opened as user, ") + action_name(c.action));
    const fs::path& out = c.output;
    std::string user_password = v.user;
    std::string revision = original.revision;
    bool owner_kept = true;
    if (c.action == Action::ProtectAnew || c.action == Action::ProtectWithOwner) {
        user_password = kNewUser;
        revision = "6";
        owner_kept = v.restricted || c.with_owner || c.action == Action::ProtectWithOwner;
    } else if (c.action == Action::Remove) {
        EXPECT_FALSE(encryption_of(out, "").encrypted);
        EXPECT_EQ(run_tool("qpdf --check " + quoted(out)).exit_code, 0);
        EXPECT_EQ(text_of(out, ""), text);
        return;
    }
    const Encryption as_user = encryption_of(out, user_password);
    ASSERT_TRUE(as_user.encrypted);
    EXPECT_EQ(as_user.supplied, "user");
    EXPECT_EQ(as_user.revision, revision);
    EXPECT_EQ(as_user.permissions, original.permissions);
    if (owner_kept) {
        EXPECT_EQ(encryption_of(out, kOwner).supplied, "owner");
    }
    if (c.action == Action::ProtectAnew || c.action == Action::ProtectWithOwner) {
        if (v.user.empty()) {
            EXPECT_EQ(run_tool("qpdf --requires-password " + quoted(out)).exit_code, 0);
        } else {
            EXPECT_EQ(encryption_of(out, v.user).supplied, "wrong");
        }
    }
    EXPECT_EQ(run_tool("qpdf --password=" + shell_word(user_password) + " --check " + quoted(out)).exit_code, 0);
    EXPECT_EQ(text_of(out, user_password), text);
}

}  // namespace

// Every qpdf variant, opened both ways, through each of the three ways out.
TEST(Protection, PasswordsAndPermissionsAreWhatTheUserChose) {
    TempDir dir;
    const fs::path plain = fixture("text.pdf");
    const std::string text = text_of(plain, "");
    ASSERT_FALSE(text.empty());
    std::vector<Case> cases;
    std::vector<Encryption> originals;
    for (const Variant& variant : kVariants) {
        const fs::path input = dir / (variant.name + ".pdf");
        const ToolRun made = run_tool("qpdf --allow-weak-crypto --encrypt " + shell_word(variant.user) + " " + kOwner +
                                      " " + variant.qpdf_arguments + " -- " + quoted(plain) + " " + quoted(input));
        ASSERT_EQ(made.exit_code, 0) << made.out;
        originals.push_back(encryption_of(input, kOwner));
        ASSERT_EQ(originals.back().supplied, "owner") << variant.name;
        for (const bool with_owner : {false, true})
            for (const Action action : kActions)
                cases.push_back(make_case(
                    variant, input, with_owner, action,
                    dir / (variant.name + (with_owner ? "-owner-" : "-user-") + action_name(action) + ".pdf")));
    }
    std::vector<Json> lines;
    for (const Case& c : cases) lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());

    std::size_t at = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (std::size_t line = 0; line < c.lines.size(); ++line, ++at) {
            SCOPED_TRACE(velkora::dump_json(c.lines[line]));
            if (c.errors[line]) {
                EXPECT_EQ(answers[at].value("err", ""), *c.errors[line]);
            } else {
                EXPECT_TRUE(answers[at].contains("ok")) << velkora::dump_json(answers[at]);
            }
        }
        check_written(c, originals[i / (2 * kActionCount)], text);
    }
}

// A stream whose stored bytes cannot be decrypted (cut to a length that is no whole number of
// AES blocks) reads as empty: the save refuses to write the file rather than lose the stream,
// and writes nothing.
TEST(Protection, AStreamThatCannotBeDecryptedStopsTheSave) {
    TempDir dir;
    const fs::path encrypted = dir / "encrypted.pdf";
    ASSERT_EQ(run_tool("qpdf --encrypt '' " + std::string(kOwner) + " 256 -- " + quoted(fixture("text.pdf")) + " " +
                       quoted(encrypted))
                  .exit_code,
              0);
    std::string bytes = read_text(encrypted);
    // The first stream's body cut by five bytes (blanks before "endstream" in their place) and its
    // /Length made 5 smaller, with blanks in place of the digits it loses.
    const std::size_t length_at = bytes.find("/Length ");
    ASSERT_NE(length_at, std::string::npos);
    const std::size_t body = bytes.find("stream\n", length_at) + 7;
    const std::size_t body_end = bytes.find("endstream", body);
    ASSERT_NE(body_end, std::string::npos);
    bytes.replace(body_end - 6, 5, "     ");
    const std::size_t digits = length_at + 8;
    const std::size_t digits_end = bytes.find_first_not_of("0123456789", digits);
    std::string shorter = std::to_string(std::stol(bytes.substr(digits, digits_end - digits)) - 5);
    shorter.resize(digits_end - digits, ' ');
    bytes.replace(digits, digits_end - digits, shorter);
    const std::size_t object_at = bytes.rfind(" obj", length_at);
    const std::size_t number_at = bytes.rfind('\n', bytes.rfind(' ', object_at - 1)) + 1;
    const std::string number = bytes.substr(number_at, bytes.find(' ', number_at) - number_at);
    const fs::path damaged = dir / "damaged.pdf";
    write_text(damaged, bytes);

    const fs::path out = dir / "out.pdf";
    const std::vector<Json> lines = {open_command(damaged), save_as_command(out)};
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());
    ASSERT_TRUE(answers[0].contains("ok")) << velkora::dump_json(answers[0]);
    EXPECT_EQ(answers.back().value("err", ""), "Не удалось сохранить «out.pdf»: не расшифровываются потоки " + number);
    EXPECT_FALSE(fs::exists(out));
}

// AES-256 with an empty user password over the files of several producers (reportlab, cairo,
// tesseract, qpdf): each opens without a password with the words of its first page, and a save
// that keeps the protection and one that removes it both give the text pdftotext reads in the
// original.
TEST(Protection, Aes256WithAnEmptyUserPasswordKeepsEveryProducersText) {
    TempDir dir;
    const fs::path cairo = dir / "cairo.pdf";
    ASSERT_EQ(run_tool("pdftocairo -pdf " + quoted(fixture("russian.pdf")) + " " + quoted(cairo)).exit_code, 0);
    const std::vector<fs::path> sources = {fixture("text.pdf"), fixture("russian.pdf"), cairo,
                                           fixture("scan-layer.pdf"), fixture("mixed.pdf")};
    std::vector<Json> lines;
    std::vector<fs::path> kept, freed;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const fs::path encrypted = dir / ("e" + std::to_string(i) + ".pdf");
        ASSERT_EQ(run_tool("qpdf --encrypt '' " + std::string(kOwner) + " 256 -- " + quoted(sources[i]) + " " +
                           quoted(encrypted))
                      .exit_code,
                  0);
        kept.push_back(dir / ("kept" + std::to_string(i) + ".pdf"));
        freed.push_back(dir / ("freed" + std::to_string(i) + ".pdf"));
        for (const Json& line : {open_command(encrypted), command("page_text", {{"page", 0}}), save_as_command(kept[i]),
                                 command("unprotect_document", {{"ownerPassword", kOwner}}), save_as_command(freed[i])})
            lines.push_back(line);
    }
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].string());
        for (std::size_t line = 0; line < 5; ++line)
            EXPECT_TRUE(answers[5 * i + line].contains("ok")) << velkora::dump_json(answers[5 * i + line]);
        EXPECT_FALSE(answers[5 * i + 1].value("ok", Json::array()).empty());
        const std::string text = text_of(sources[i], "");
        EXPECT_EQ(run_tool("qpdf --check " + quoted(kept[i])).exit_code, 0);
        EXPECT_EQ(text_of(kept[i], ""), text);
        EXPECT_EQ(encryption_of(kept[i], kOwner).supplied, "owner");
        EXPECT_FALSE(encryption_of(freed[i], "").encrypted);
        EXPECT_EQ(text_of(freed[i], ""), text);
    }
}

// The view tells a password to open the file ("protected") from permissions that only the owner
// password lifts ("restricted"), also for a file that opens without a password; such a file is
// freed of its restrictions once the owner password is given, and is then written unencrypted.
TEST(Protection, TheViewTellsRestrictionsFromAPasswordAndTheOwnerPasswordLiftsThem) {
    TempDir dir;
    struct Made {
        std::string user;
        std::string qpdf_arguments;
        bool is_protected;
        bool restricted;
    };
    const std::vector<Made> files = {
        {"", "256 --print=none --modify=none", false, true},
        {kUser, "256 --extract=n", true, true},
        {"", "256", false, false},
    };
    std::vector<Json> lines;
    std::vector<fs::path> outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path input = dir / ("in" + std::to_string(i) + ".pdf");
        ASSERT_EQ(run_tool("qpdf --encrypt " + shell_word(files[i].user) + " " + kOwner + " " +
                           files[i].qpdf_arguments + " -- " + quoted(fixture("text.pdf")) + " " + quoted(input))
                      .exit_code,
                  0);
        outputs.push_back(dir / ("out" + std::to_string(i) + ".pdf"));
        Json open_args = {{"path", input.string()}};
        if (!files[i].user.empty()) open_args["password"] = files[i].user;
        for (const Json& line :
             {command("open_document", open_args), command("unprotect_document"),
              command("unprotect_document", {{"ownerPassword", kOwner}}), save_as_command(outputs[i])})
            lines.push_back(line);
    }
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].qpdf_arguments + (files[i].user.empty() ? ", no user password" : ", a user password"));
        const Json& opened = answers[4 * i].value("ok", Json::object());
        EXPECT_EQ(opened.value("protected", !files[i].is_protected), files[i].is_protected);
        EXPECT_EQ(opened.value("restricted", !files[i].restricted), files[i].restricted);
        if (files[i].restricted) {
            EXPECT_EQ(answers[4 * i + 1].value("err", ""), "Чтобы снять защиту, введите пароль владельца");
        } else {
            EXPECT_TRUE(answers[4 * i + 1].contains("ok")) << velkora::dump_json(answers[4 * i + 1]);
        }
        const Json& freed = answers[4 * i + 2].value("ok", Json::object());
        EXPECT_EQ(freed.value("restricted", true), false);
        EXPECT_EQ(freed.value("protected", true), false);
        if (files[i].restricted) {
            EXPECT_EQ(freed.value("note", ""), files[i].user.empty()
                                                   ? "пароль владельца и ограничения прав будут сняты при сохранении"
                                                   : "пароль и ограничения прав будут сняты при сохранении");
        }
        EXPECT_TRUE(answers[4 * i + 3].contains("ok")) << velkora::dump_json(answers[4 * i + 3]);
        EXPECT_FALSE(encryption_of(outputs[i], "").encrypted);
        EXPECT_EQ(run_tool("qpdf --check " + quoted(outputs[i])).exit_code, 0);
        EXPECT_EQ(text_of(outputs[i], ""), text_of(fixture("text.pdf"), ""));
    }
}

// A file without a password takes the owner password given with its new password: qpdf then
// knows both, and the owner password lifts nothing it does not lift already.
TEST(Protection, AFileWithoutPasswordTakesTheOwnerPasswordGiven) {
    TempDir dir;
    const fs::path out = dir / "out.pdf";
    const std::vector<Json> lines = {open_command(fixture("text.pdf")),
                                     command("protect_document", {{"password", kNewUser}, {"ownerPassword", kOwner}}),
                                     save_as_command(out)};
    const std::vector<Json> answers = run_session(dir, lines);
    ASSERT_EQ(answers.size(), lines.size());
    for (const Json& answer : answers) EXPECT_TRUE(answer.contains("ok")) << velkora::dump_json(answer);
    EXPECT_EQ(encryption_of(out, kOwner).supplied, "owner");
    EXPECT_EQ(encryption_of(out, kNewUser).supplied, "user");
    EXPECT_EQ(run_tool("qpdf --password=" + shell_word(kOwner) + " --check " + quoted(out)).exit_code, 0);
    EXPECT_EQ(text_of(out, kNewUser), text_of(fixture("text.pdf"), ""));
}
