// XLS workbooks (BIFF in an OLE compound file). A BIFF8 workbook, as every spreadsheet program
// since 1997 writes it, is read from its records (biff_cells.hpp). An older one goes to FreeXL,
// which reads only from a path, so the bytes are handed to it as an anonymous file in memory; it
// shows dates and times as texts, which become day serial numbers again, as the other formats give
// them.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "velkora-dynlib/freexl.hpp"

#include "biff_cells.hpp"
#include "compound_file.hpp"
#include "source_failure.hpp"
#include "workbook.hpp"

namespace velkora::compare::spreadsheet {
namespace {

using dynlib::FreexlLibrary;

// Day zero of date serials in the 1900 system. Counted from here, 1 March 1900 is day 61, the
// number spreadsheet programs give it, because they count a 29 February 1900 that never existed.
constexpr CivilDate kEpoch1900{1899, 12, 30};
// Day zero of the 1904 system. The same date has a serial 1462 lower here than with the 1900
// epoch, so mixing up the two shifts dates by four years and a day.
constexpr CivilDate kEpoch1904{1904, 1, 1};

// Sorts FreeXL's codes into the kinds that callers tell apart. The two charset codes share one
// text but differ in kind: a character that cannot be converted means damage, a charset FreeXL
// does not know means no support.
SourceReadError freexl_error(int code) {
    using Kind = SourceErrorKind;
    switch (code) {
        case FREEXL_INSUFFICIENT_MEMORY: return {Kind::NoMemory, "не хватило памяти"};
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE: return {Kind::Damaged, "заголовок файла OLE повреждён"};
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR: return {Kind::Damaged, "файл OLE обрывается"};
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return {Kind::MissingPart, "в файле нет книги"};
        case FREEXL_INVALID_CHARACTER: return {Kind::Damaged, "текст в неизвестной кодировке"};
        case FREEXL_UNSUPPORTED_CHARSET: return {Kind::Unsupported, "текст в неизвестной кодировке"};
        case FREEXL_CRAFTED_FILE: return {Kind::Damaged, "файл повреждён или подделан"};
        // A code without a case of its own counts as damage and keeps its number in the message,
        // the one trace of the cause.
        default: return {Kind::Damaged, fmt::format("книга XLS повреждена (FreeXL: {})", code)};
    }
}

// The system's text of the error number, as a failure of the file in memory.
std::unexpected<SourceReadError> system_failure(int error) {
    return source_failure(SourceErrorKind::System, std::system_category().message(error));
}

// An anonymous file in memory holding a copy of the bytes, open while it lives.
class MemoryFile {
public:
    static std::expected<MemoryFile, SourceReadError> of(std::string_view bytes) {
        // The name is just a label and need not be unique. MFD_CLOEXEC keeps the descriptor out of
        // programs started by exec.
        const int fd = ::memfd_create("velkora-xls", MFD_CLOEXEC);
        if (fd < 0) return system_failure(errno);
        // The object takes over the descriptor before the first write, so the error return in the
        // loop closes it too.
        MemoryFile file(fd);
        // One write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers
        // the other 6. Empty input skips the loop and gives an empty file.
        for (std::string_view left = bytes; !left.empty();) {
            const ssize_t written = ::write(fd, left.data(), left.size());
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return system_failure(errno);
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        return file;
    }
    // The source is left with -1, which its destructor skips; otherwise it would close the
    // descriptor that the new owner still uses.
    MemoryFile(MemoryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    MemoryFile& operator=(MemoryFile&&) = delete;
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Opening this path on Linux opens the same file anew with its own offset, so a reader starts
    // at byte 0 although fd_ stands at the end after the writes. The path holds while fd_ is open.
    std::string path() const { return fmt::format("/proc/self/fd/{}", fd_); }

private:
    explicit MemoryFile(int fd) : fd_(fd) {}
    int fd_;
};

// The cell value of FreeXL's answer.
SpreadsheetCell cell_of(const FreeXL_CellValue& value, const CivilDate& epoch) {
    switch (value.type) {
        case FREEXL_CELL_INT: return IntegerCell{value.value.int_value};
        case FREEXL_CELL_DOUBLE: return FloatCell{value.value.double_value};
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: return StringCell{value.value.text_value ? value.value.text_value : ""};
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            const std::string_view text = value.value.text_value ? value.value.text_value : "";
            // A time of day has no date, so its serial needs no epoch; dates and date-times are
            // counted from the workbook's epoch.
            const auto serial = value.type == FREEXL_CELL_TIME ? time_serial(text) : iso_date_serial(text, epoch);
            if (serial) return DateTimeCell{*serial};
            // A text that does not parse as a date is kept as it was shown, so one odd cell does
            // not fail the sheet.
            return IsoDateTimeCell{std::string(text)};
        }
        default: return EmptyCell{};
    }
}

// Owns the FreeXL handle and the memory file it was opened from. Names and epoch are settled
// before construction; cells are read from the handle anew at each sheet_range call.
class XlsFormat final : public WorkbookFormat {
public:
    XlsFormat(const FreexlLibrary& lib, MemoryFile file, const void* handle, CivilDate epoch,
              std::vector<std::string> names)
        : lib_(lib), file_(std::move(file)), handle_(handle), epoch_(epoch), names_(std::move(names)) {}
    // The handle is closed in the destructor's body, before the members are destroyed, so file_ is
    // still open at that moment.
    ~XlsFormat() override { lib_.freexl_close(handle_); }

    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const override {
        // The position in names_ serves as FreeXL's sheet index, which holds because
        // sheet_names_of adds one entry per index. Of two sheets with the same name the first is
        // found.
        const auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end()) return source_failure(SourceErrorKind::MissingPart, "такого листа нет");
        // FreeXL reads the selected sheet: one sheet at a time.
        std::lock_guard guard(mutex_);
        const auto index = static_cast<unsigned short>(found - names_.begin());
        if (const int selected = lib_.freexl_select_active_worksheet(handle_, index); selected != FREEXL_OK)
            return std::unexpected<SourceReadError>(freexl_error(selected));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (const int sized = lib_.freexl_worksheet_dimensions(handle_, &rows, &columns); sized != FREEXL_OK)
            return std::unexpected<SourceReadError>(freexl_error(sized));
        RangeBuilder range;
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue value{};
                // The cell's reference is wrapped around FreeXL's error. Note the order:
                // reference_text takes the column first, while FreeXL and range.add take the row
                // first.
                if (const int read = lib_.freexl_get_cell_value(handle_, row, column, &value); read != FREEXL_OK)
                    return std::unexpected<SourceReadError>(
                        within(fmt::format("ячейка {}", reference_text({column, row})), freexl_error(read)));
                // Empty cells are handed over as well; the builder may refuse a cell, and that
                // ends the whole sheet with its error.
                if (auto added = range.add(row, column, cell_of(value, epoch_)); !added)
                    return std::unexpected<SourceReadError>(std::move(added.error()));
            }
        }
        return std::move(range).finish();
    }

private:
    // A reference, so the loaded library must outlive this object, whose destructor still calls
    // into it.
    const FreexlLibrary& lib_;
    MemoryFile file_;
    const void* handle_;
    CivilDate epoch_;
    std::vector<std::string> names_;
    // Held from the selection of a sheet to its last cell: another thread selecting its own sheet
    // in between would mix cells of two sheets. Mutable because sheet_range is const.
    mutable std::mutex mutex_;
};

// A BIFF8 workbook read from its records.
class BiffFormat final : public WorkbookFormat {
public:
    // Keeps the whole stream, since a sheet's records are decoded when the sheet is asked for and
    // not at opening.
    BiffFormat(std::string stream, BiffGlobals globals) : stream_(std::move(stream)), globals_(std::move(globals)) {}

    // Takes no lock, unlike the FreeXL reader: there is no selected sheet here, and the stream and
    // globals are not changed after construction.
    std::expected<SheetRange, SourceReadError> sheet_range(std::string_view name) const override {
        const auto found = std::find_if(globals_.sheets.begin(), globals_.sheets.end(),
                                        [&](const BiffSheet& sheet) { return sheet.name == name; });
        if (found == globals_.sheets.end()) return source_failure(SourceErrorKind::MissingPart, "такого листа нет");
        return biff_sheet_range(stream_, globals_, *found);
    }

private:
    std::string stream_;
    BiffGlobals globals_;
};

std::expected<std::vector<std::string>, SourceReadError> sheet_names_of(const FreexlLibrary& lib, const void* handle) {
    unsigned int count = 0;
    if (const int read = lib.freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count); read != FREEXL_OK)
        return std::unexpected<SourceReadError>(freexl_error(read));
    std::vector<std::string> names;
    // FreeXL takes the index as an unsigned short. Without the second bound, index 65536 would
    // wrap to 0 and list the first sheet again.
    for (unsigned int index = 0; index < count && index <= 0xFFFF; ++index) {
        const char* name = nullptr;
        if (const int read = lib.freexl_get_worksheet_name(handle, static_cast<unsigned short>(index), &name);
            read != FREEXL_OK)
            return std::unexpected<SourceReadError>(freexl_error(read));
        // A sheet without a name still gets an entry; leaving it out would shift the index of the
        // sheets after it.
        names.emplace_back(name ? name : "");
    }
    return names;
}

// An older workbook through FreeXL.
std::expected<OpenedWorkbook, SourceReadError> open_with_freexl(std::string_view bytes) {
    const auto& loaded = dynlib::freexl_library();
    if (!loaded) return source_failure(SourceErrorKind::LibraryMissing, dynlib::describe(loaded.error()));
    const FreexlLibrary& lib = *loaded;
    auto file = MemoryFile::of(bytes);
    if (!file) return std::unexpected<SourceReadError>(std::move(file.error()));
    const void* handle = nullptr;
    // The temporary path string lives until the call returns, which is as long as its c_str() is
    // needed here.
    const int opened = lib.freexl_open(file->path().c_str(), &handle);
    if (opened != FREEXL_OK || handle == nullptr) {
        if (handle != nullptr) lib.freexl_close(handle);
        // FreeXL answers some workbooks it cannot read with success and no handle.
        if (opened == FREEXL_OK) return source_failure(SourceErrorKind::Unsupported, "книга XLS не читается FreeXL");
        return std::unexpected<SourceReadError>(freexl_error(opened));
    }
    // The initial value stands if FreeXL does not answer, since the result of the query is
    // ignored; the date mode below works the same way.
    unsigned int password = FREEXL_BIFF_PLAIN;
    (void)lib.freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password);
    if (password == FREEXL_BIFF_OBFUSCATED) {
        // No XlsFormat owns the handle yet, so each early return from here on has to close it by
        // hand.
        lib.freexl_close(handle);
        return source_failure(SourceErrorKind::Unsupported, "книга XLS защищена паролем");
    }
    unsigned int mode = FREEXL_BIFF_DATEMODE_1900;
    (void)lib.freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &mode);
    auto names = sheet_names_of(lib, handle);
    if (!names) {
        lib.freexl_close(handle);
        return std::unexpected<SourceReadError>(std::move(names.error()));
    }
    const CivilDate epoch = mode == FREEXL_BIFF_DATEMODE_1904 ? kEpoch1904 : kEpoch1900;
    // The names are needed twice: this copy goes to the caller, the original moves into XlsFormat
    // for the lookup by name.
    std::vector<std::string> listed = *names;
    return OpenedWorkbook{std::move(listed),
                          std::make_unique<XlsFormat>(lib, std::move(*file), handle, epoch, std::move(*names))};
}

}  // namespace

// Three outcomes of biff_globals steer the opening: an error is passed on, an empty result sends
// the workbook to FreeXL, and a value is read here as BIFF8.
std::expected<OpenedWorkbook, SourceReadError> open_xls(std::string_view bytes) {
    auto stream = compound_stream(bytes, {u"Workbook", u"Book"});
    if (!stream) return std::unexpected<SourceReadError>(std::move(stream.error()));
    auto globals = biff_globals(*stream);
    if (!globals) return std::unexpected<SourceReadError>(std::move(globals.error()));
    // FreeXL gets the whole file and not the extracted stream, because it opens the compound file
    // itself.
    if (!*globals) return open_with_freexl(bytes);
    if ((*globals)->encrypted) return source_failure(SourceErrorKind::Unsupported, "книга XLS защищена паролем");
    // The names are copied out before the globals are moved into BiffFormat, which still needs
    // them to find a sheet.
    std::vector<std::string> names;
    for (const BiffSheet& sheet : (*globals)->sheets) names.push_back(sheet.name);
    return OpenedWorkbook{std::move(names), std::make_unique<BiffFormat>(std::move(*stream), std::move(**globals))};
}

}  // namespace velkora::compare::spreadsheet
