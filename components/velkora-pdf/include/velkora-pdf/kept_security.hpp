#pragma once
// The security of an opened encrypted file, kept for the saves that do not change it: the same
// /Encrypt dictionary (so the same user and owner passwords, the same /P and the same revision
// and ciphers), the same file key and the first /ID that the key of revisions 2 to 4 depends on.
// A file written with it opens with every password that opened the original, whichever of them
// opened it here.

#include <cstdint>
#include <expected>
#include <optional>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/encrypt_write.hpp"
#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// The setup that writes the document's own security handler again; none for a file without one.
// References inside /Encrypt are followed, so the dictionary can be written as one object.
// Errors: those of resolving /Encrypt and its values.
std::expected<std::optional<EncryptionSetup>, PdfError> kept_encryption(const PdfDocument& doc);

// Whether permissions /P of a handler of revision `revision` withhold any of what the user may
// do: print, change the content, copy text, add notes and fill forms (all revisions), and from
// revision 3 on also fill forms alone, extract for accessibility, assemble pages and print at
// full quality. Only the owner password lifts such restrictions.
bool withholds_permissions(std::int32_t permissions, std::int64_t revision);

// withholds_permissions of the setup's /P and /R.
bool withholds_permissions(const EncryptionSetup& setup);

}  // namespace velkora::pdf
