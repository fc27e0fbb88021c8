// libFuzzer target: the standard security handler for reading.
//
// The input is a password, the first string of the trailer's /ID and an /Encrypt dictionary:
//   <password length n, one byte> <n bytes> <id length m, one byte> <m bytes> <dictionary text>
// The dictionary is parsed and opened with the password; an opened handler then decrypts a
// string object and a stream object, and the bytes of the rest of the input with every method.
// Nothing may crash, whatever the dictionary claims (lengths, revisions, crypt filters).

#include "velkora-pdf/security.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velkora-pdf/lexer.hpp"
#include "velkora-pdf/parser.hpp"

namespace {

using namespace velkora::pdf;

// The next length-prefixed piece of `input`, which is shortened past it.
std::string_view take_piece(std::string_view& input) {
    if (input.empty()) return {};
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
    const std::string_view piece = input.substr(1, length);
    input.remove_prefix(1 + length);
    return piece;
}

void decrypt_samples(const CryptState& crypt, std::string_view text) {
    PdfObject string_object = PdfObject::make_string(std::string(text));
    decrypt_object(crypt, 12, 0, string_object);
    PdfDictionary dict;
    dict.insert("Length", PdfObject::make_integer(static_cast<std::int64_t>(text.size())));
    PdfObject stream_object = PdfObject::make_stream(PdfStream{dict, std::string(text)});
    decrypt_object(crypt, 13, 2, stream_object);
    for (const CryptMethod method : {CryptMethod::Identity, CryptMethod::Rc4, CryptMethod::AesV2, CryptMethod::AesV3}) {
        (void)decrypt_bytes(crypt.file_key, method, 14, 0, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view password = take_piece(input);
    const std::string_view first_id = take_piece(input);
    PdfCursor cursor(input);
    auto parsed = parse_next_object(cursor);
    if (!parsed || !parsed->dictionary()) return 0;
    auto crypt = read_encryption(*parsed->dictionary(), first_id, password, 7);
    if (crypt) decrypt_samples(*crypt, input.substr(0, 256));
    return 0;
}
