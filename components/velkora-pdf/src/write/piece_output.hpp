#pragma once
// Output handed to an OutputSink in pieces: small writes are gathered into a buffer of about
// kOutputPieceSize bytes, long runs of bytes that already lie in memory (the data of a stream
// in the source file) are handed on as they are, without a copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "velkora-pdf/document_writer.hpp"

namespace velkora::pdf::detail {

class PieceOutput {
public:
    explicit PieceOutput(const OutputSink& sink) : sink_(sink) {}

    // Where the next byte lands in the output.
    std::uint64_t offset() const { return sent_ + buffer_.size(); }

    // Gathered writes go here; `send_full` hands the buffer on once it holds a piece.
    std::string& buffer() { return buffer_; }
    bool send_full() { return buffer_.size() < kOutputPieceSize || flush(); }

    // Appends `bytes`, handed on apart when they fill a piece by themselves.
    bool append(std::string_view bytes) {
        if (bytes.size() < kOutputPieceSize) {
            buffer_.append(bytes);
            return send_full();
        }
        return flush() && send(bytes);
    }

    // Hands on what is gathered; false when the sink refused a piece.
    bool flush() {
        if (buffer_.empty()) return true;
        const bool accepted = send(buffer_);
        buffer_.clear();
        return accepted;
    }

private:
    bool send(std::string_view bytes) {
        sent_ += bytes.size();
        return sink_(bytes);
    }

    const OutputSink& sink_;
    std::string buffer_;
    std::uint64_t sent_ = 0;
};

}  // namespace velkora::pdf::detail
