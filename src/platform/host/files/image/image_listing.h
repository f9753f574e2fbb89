// The listings of an image's directories, as the fetch, the carry into the
// image and the drive look names up in them (image_listing.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/image/image_state.h"

namespace quentaro::platform {

bool Mentions(const std::string& output, std::string_view text);

// Whether a listing tells whether name is in its directory ("": every
// entry).
bool Covers(const Directory& listing, std::string_view name);

// The listing of a directory that tells of name ("": of every entry), read
// once per run; nullptr when it cannot be read.
const Directory* ListingOf(std::uint8_t drive, const std::vector<std::string>& components,
                           std::string_view name);

// The directory an entry's components lie in, and the entry (nullptr when
// missing); code is the result code of a missing one.
const ImageEntry* EntryAt(std::uint8_t drive, const std::vector<std::string>& components,
                          std::uint16_t& code);

// Forgets the names the run said it will look for (ExpectImageLookups).
void ForgetImageLookups();

}  // namespace quentaro::platform
