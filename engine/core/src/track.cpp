#include "tovi/core/track.h"

#include "tovi/core/checked.h"
#include "tovi/core/unicode_text.h"

namespace tovi::core::track {

std::vector<TrackSegment> group_segments(std::span<const TrackPoint> frames) {
  std::vector<TrackSegment> segments;
  if (frames.empty()) return segments;
  const auto open = [&](size_t i, bool starts_session) {
    const auto& [t, key] = frames[i];
    segments.push_back(TrackSegment{key, i, i, t, t, starts_session});
  };
  open(0, true);
  int64_t prev = frames[0].first;
  for (size_t i = 1; i < frames.size(); ++i) {
    const auto& [t, key] = frames[i];
    const bool new_session = checked::sub(t, prev) > kSessionGapMs;
    TrackSegment& current = segments.back();
    if (!new_session && key == current.key) {
      current.last = i;
      current.ended_at = t;
    } else {
      open(i, new_session);
    }
    prev = t;
  }
  return segments;
}

bool is_web_scheme(std::string_view scheme) {
  if (scheme.size() != 4 && scheme.size() != 5) return false;
  const std::string lower = unicode::ascii_lower(scheme);
  return lower == "http" || lower == "https";
}

namespace {

// The part of an address that holds the authority (host, port, user information), or absent
// when the address is not a web address.
std::optional<std::string_view> authority_source(std::string_view text) {
  if (size_t sep = text.find("://"); sep != std::string_view::npos) {
    if (!is_web_scheme(text.substr(0, sep))) return std::nullopt;
    return text.substr(sep + 3);
  }
  if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    std::string_view before = text.substr(0, colon);
    // "http:host" carries a web scheme without slashes; "host.tld:8080" is a dotted host with a
    // port; anything else before ":" is another scheme or a dotless name with a port.
    if (is_web_scheme(before)) return text.substr(colon + 1);
    if (before.find('.') != std::string_view::npos) return text;
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<std::string> url_host(std::string_view address) {
  const std::string_view text = unicode::trim_white_space(address);
  if (text.empty()) return std::nullopt;
  const auto source = authority_source(text);
  if (!source) return std::nullopt;

  std::string_view authority = source->substr(0, source->find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;

  std::string_view host;
  if (authority.front() == '[') {
    // A bracketed IPv6 literal loses its brackets and its port.
    std::string_view inner = authority.substr(1);
    host = inner.substr(0, inner.find(']'));
  } else {
    host = authority.substr(0, authority.find(':'));
  }

  std::string lower = unicode::to_lower(host);
  if (lower.size() >= 4 && lower.starts_with("www.")) lower.erase(0, 4);
  if (lower.empty()) return std::nullopt;
  return lower;
}

std::string app_display_name(const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::string(kUnknownAppName);
  return *name;
}

}  // namespace tovi::core::track
