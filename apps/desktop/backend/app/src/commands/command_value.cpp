/*
 * Lets a command answer with JSON text that is already written, which is then appended as it
 * stands instead of being dumped from a value.
 */
#include "velkora-app/commands/command.hpp"

namespace velkora {

CommandValue CommandValue::written(std::string text) {
    // The JSON part is only a discarded placeholder; the answer is in `written_`, which is why
    // `append_answer_text` looks for text before it dumps.
    CommandValue value(Json(Json::value_t::discarded));
    value.written_ = std::move(text);
    return value;
}

void append_answer_text(std::string& out, const CommandValue& value) {
    if (const std::string* text = value.written_text()) {
        out += *text;
        return;
    }
    out += dump_json(value);
}

}  // namespace velkora
