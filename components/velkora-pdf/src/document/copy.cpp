// The copy of a document: a second document that reads and writes as the first one did when it
// was copied, and changes apart from it afterwards.

#include "loader.hpp"

namespace velkora::pdf {

void EmbeddedFontTable::copy_from(const EmbeddedFontTable& other) {
    std::scoped_lock lock(mutex_, other.mutex_);
    fonts_ = other.fonts_;
}

void PdfDocument::ObjectCaches::ReadObjects::copy_from(ReadObjects& other) {
    for (std::size_t i = 0; i < kParts; ++i) {
        std::scoped_lock lock(parts_[i].mutex, other.parts_[i].mutex);
        parts_[i].objects = other.parts_[i].objects;
    }
}

void PdfDocument::ObjectCaches::copy_from(ObjectCaches& other) {
    cache.copy_from(other.cache);
    {
        std::scoped_lock lock(streams_mutex, other.streams_mutex);
        object_streams = other.object_streams;
    }
    {
        // The counter's locks are taken before the changed objects', as next_object_number does.
        std::scoped_lock lock(next_mutex, other.next_mutex);
        next_number = other.next_number;
    }
    {
        std::scoped_lock lock(changed_mutex, other.changed_mutex);
        changed = other.changed;
        any_changed.store(other.any_changed.load(std::memory_order_acquire), std::memory_order_release);
    }
    {
        std::scoped_lock lock(undecryptable_mutex, other.undecryptable_mutex);
        undecryptable = other.undecryptable;
    }
    {
        std::scoped_lock lock(verdicts_mutex, other.verdicts_mutex);
        verdicts = other.verdicts;
    }
    std::scoped_lock lock(fonts_mutex, other.fonts_mutex);
    fonts = other.fonts;
}

std::unique_ptr<PdfDocument> copy_document(const PdfDocument& doc) {
    std::unique_ptr<PdfDocument> copy(new PdfDocument(doc.bytes_, doc.xref_));
    copy->crypt_ = doc.crypt_;
    copy->pages = doc.pages;
    copy->text_layer_font.set(doc.text_layer_font.get());
    copy->content_open_stream.set(doc.content_open_stream.get());
    copy->content_close_stream.set(doc.content_close_stream.get());
    copy->embedded_fonts.copy_from(doc.embedded_fonts);
    copy->caches_->copy_from(*doc.caches_);
    return copy;
}

}  // namespace velkora::pdf
