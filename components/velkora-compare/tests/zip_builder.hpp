/*
 * Produces ZIP archives as byte strings in two ways. make_zip gives its members to libzip, which
 * compresses them into a memory buffer, and make_docx builds on it. make_deflated_zip writes the
 * headers itself around a stream prepared by deflate_run, so the size it declares need not match
 * the data. The strings hold binary data, zero bytes included, so their size() is what counts.
 */
#pragma once
// ZIP archives made in memory for the tests of the office readers.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>
#include <zlib.h>

namespace velkora::compare::testing {

struct ZipMember {
    std::string name;
    std::string content;
    bool stored = false;  // written without compression
    bool fast = false;    // deflated at the fastest level
};

// The bytes of an archive holding the members in order.
inline std::string make_zip(const std::vector<ZipMember>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (zip == nullptr) throw std::runtime_error("zip: cannot start an archive");
    // zip_close gives up the archive's own reference to the source. This extra one keeps the
    // buffer alive so that the result can be read afterwards; zip_source_free below releases it.
    zip_source_keep(buffer);
    for (const ZipMember& member : members) {
        // libzip does not copy the content and reads it only in zip_close, so `members` must stay
        // unchanged until then. The final 0 leaves ownership with the caller.
        zip_source_t* content = zip_source_buffer(zip, member.content.data(), member.content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, member.name.c_str(), content, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip: cannot add " + member.name);
        const auto at = static_cast<zip_uint64_t>(index);
        if (member.stored) zip_set_file_compression(zip, at, ZIP_CM_STORE, 0);
        // Set after the `stored` choice, so a member with both flags ends up deflated.
        if (member.fast) zip_set_file_compression(zip, at, ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(zip) != 0) throw std::runtime_error("zip: cannot write the archive");
    std::string bytes;
    zip_stat_t stat;
    // The buffer holds the complete archive only after zip_close, so its size is asked for here
    // and not earlier.
    zip_source_stat(buffer, &stat);
    bytes.resize(stat.size);
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A DOCX package whose main part is `body` inside <w:document><w:body>.
inline std::string make_docx(const std::string& body) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>" +
        body + "</w:body></w:document>";
    return make_zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document}});
}

// `count` copies of `byte` as a raw deflate stream at the fastest level, with their CRC-32.
struct DeflatedRun {
    std::string data;
    std::uint32_t crc = 0;
};
inline DeflatedRun deflate_run(char byte, std::size_t count) {
    z_stream stream{};
    // The negative window bits select raw deflate, without zlib's header and trailer, which is the
    // form a ZIP member holds.
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_RLE);
    // One block of up to 1 MiB is fed again and again, so memory for the input stays the same
    // however large `count` is.
    const std::string chunk(std::size_t{1} << 20, byte);
    DeflatedRun out;
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[1 << 16];
    // A count of 2.5 MiB takes 1, 1 and 0.5 MiB, and the last step, with nothing left, asks for
    // Z_FINISH. A zero count finishes at once with a valid empty stream.
    for (std::size_t left = count;;) {
        const std::size_t take = std::min(left, chunk.size());
        left -= take;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(take));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = static_cast<uInt>(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A full output buffer may mean that more is pending, so deflate runs again until it
        // leaves room. Only then may the input be replaced.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.data.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    out.crc = static_cast<std::uint32_t>(crc);
    return out;
}

// An archive of one deflated member written field by field, so that its declared size can be
// anything.
inline std::string make_deflated_zip(const std::string& name, const DeflatedRun& run, std::uint32_t declared_size) {
    const auto u16 = [](std::string& out, std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::string& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    // Shared by the local header and the directory entry, so the two cannot disagree about the
    // member.
    const auto fields = [&](std::string& out) {
        u16(out, 20);
        u16(out, 0);
        u16(out, 8);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, run.crc);
        u32(out, static_cast<std::uint32_t>(run.data.size()));
        u32(out, declared_size);
        u16(out, static_cast<std::uint32_t>(name.size()));
        u16(out, 0);
    };
    std::string zip;
    u32(zip, 0x04034b50);
    fields(zip);
    zip += name + run.data;
    // Offset of the directory, taken before any of it is written. The local header is 30 bytes, so
    // a 5-byte name and 100 bytes of data give 135.
    const auto directory = static_cast<std::uint32_t>(zip.size());
    u32(zip, 0x02014b50);
    u16(zip, 20);
    fields(zip);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 0);
    u32(zip, 0);
    u32(zip, 0);
    zip += name;
    // Measured before the end record is added: the entry's 46 bytes plus the name, or 51 for a
    // 5-byte name.
    const auto directory_size = static_cast<std::uint32_t>(zip.size()) - directory;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 1);
    u16(zip, 1);
    u32(zip, directory_size);
    u32(zip, directory);
    u16(zip, 0);
    return zip;
}

}  // namespace velkora::compare::testing
