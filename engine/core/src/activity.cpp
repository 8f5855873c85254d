/*
 * Summarises focus spans over [start, end): owned_pieces clips the spans so each instant belongs
 * to at most one span, categorize sorts each piece by its web host or application id, and
 * summarize adds every piece's length to the total, to its category, to per-application and
 * per-host sums and across hour or local-day buckets. The buckets are contiguous and in time
 * order, which split_across_buckets relies on for its binary search. Every sum and difference goes
 * through checked::add and checked::sub.
 */
#include "tovi/core/activity.h"

#include <algorithm>
#include <string_view>

#include "tovi/core/checked.h"
#include "tovi/core/error.h"
#include "tovi/core/limits.h"
#include "tovi/core/track.h"

namespace tovi::core::activity {

namespace {

using checked::add;
using checked::mul;
using checked::sub;

// Chat, messaging, web mail and video meetings.
constexpr std::string_view kTalkingHosts[] = {
    "slack.com",        "discord.com",      "teams.microsoft.com",
    "web.whatsapp.com", "web.telegram.org", "messenger.com",
    "mail.google.com",  "outlook.live.com", "outlook.office.com",
    "meet.google.com",  "zoom.us",
};

// Local development, code hosting, package registries and their documentation, developer
// documentation and questions, deployment, design, issue tracking, notes and AI assistants.
constexpr std::string_view kBuildingHosts[] = {
    "127.0.0.1",
    "localhost",  // local development
    "github.com",
    "gitlab.com",
    "bitbucket.org",  // code hosting
    "npmjs.com",
    "pypi.org",
    "crates.io",
    "docs.rs",  // registries and docs
    "developer.mozilla.org",
    "stackoverflow.com",  // documentation, questions
    "vercel.com",
    "figma.com",
    "linear.app",
    "notion.so",  // deploy, design, issues, notes
    "chatgpt.com",
    "claude.ai",  // AI assistants
};

// These pin the list lengths, so adding or removing a host also means changing the count here or
// the build fails.
static_assert(std::size(kTalkingHosts) == 11);
static_assert(std::size(kBuildingHosts) == 17);

// Matched against the bundle id by exact, case-sensitive comparison.
constexpr std::string_view kBuildingApps[] = {
    "notion.id",
    "com.linear",
    "dev.zed.Zed",
    "md.obsidian",
    "com.openai.chat",
    "com.figma.Desktop",
    "com.sublimetext.4",
    "com.apple.dt.Xcode",
    "com.apple.Terminal",
    "com.t3tools.t3code",
    "com.microsoft.VSCode",
    "com.googlecode.iterm2",
    "com.mitchellh.ghostty",
    "com.jetbrains.intellij",
    "com.exafunction.windsurf",
    "com.todesktop.230313mzl4w4u92",
    "com.anthropic.claudefordesktop",
};

// On Linux an application is known by its desktop-entry id: the same editors, terminals and
// tools as they are installed there (distribution packages, Flatpak and vendor packages).
constexpr std::string_view kBuildingAppsLinux[] = {
    "code",  // Visual Studio Code
    "code-oss",
    "com.visualstudio.code",
    "codium",
    "com.vscodium.codium",
    "cursor",  // Cursor
    "windsurf",
    "zed",
    "dev.zed.Zed",
    "sublime_text",
    "com.sublimetext.three",
    "jetbrains-idea",
    "jetbrains-idea-ce",
    "com.jetbrains.IntelliJ-IDEA-Community",
    "com.jetbrains.IntelliJ-IDEA-Ultimate",
    "obsidian",
    "md.obsidian.Obsidian",
    "notion-app",
    "figma-linux",
    "org.gnome.Terminal",
    "org.gnome.Console",
    "org.kde.konsole",
    "xfce4-terminal",
    "com.mitchellh.ghostty",
    "kitty",
    "Alacritty",
    "org.wezfurlong.wezterm",
    "xterm",
    "debian-xterm",
    "claude-desktop",
};

// Browsers land here only when their host is not on a host list, since categorize checks hosts
// first: a browser on github.com counts as Building.
constexpr std::string_view kReadingApps[] = {
    "com.apple.news",
    "com.apple.Safari",
    "net.imput.helium",
    "com.brave.Browser",
    "com.google.Chrome",
    "com.apple.Preview",
    "com.apple.iBooksX",
    "com.kagi.kagimacOS",
    "com.vivaldi.Vivaldi",
    "app.zen-browser.zen",
    "org.mozilla.firefox",
    "com.microsoft.edgemac",
    "org.chromium.Chromium",
    "com.brave.Browser.beta",
    "com.google.Chrome.beta",
    "company.thebrowser.dia",
    "com.operasoftware.Opera",
    "com.google.Chrome.canary",
    "com.microsoft.edgemac.Beta",
    "company.thebrowser.Browser",
    "com.apple.SafariTechnologyPreview",
};

// Browsers and document viewers by their Linux desktop-entry ids.
constexpr std::string_view kReadingAppsLinux[] = {
    "firefox",
    "firefox-esr",
    "chromium",
    "org.chromium.Chromium",
    "google-chrome",
    "google-chrome-beta",
    "com.google.Chrome",
    "brave-browser",
    "com.brave.Browser",
    "microsoft-edge",
    "com.microsoft.Edge",
    "vivaldi-stable",
    "opera",
    "zen",
    "org.gnome.Epiphany",
    "org.gnome.Evince",
    "org.gnome.Papers",
    "org.kde.okular",
    "okularApplication_pdf",
    "org.kde.falkon",
};

// Checked after the building and reading lists, so an id also listed there never reaches Talking.
constexpr std::string_view kTalkingApps[] = {
    "us.zoom.xos",
    "com.apple.mail",
    "com.hnc.Discord",
    "com.apple.FaceTime",
    "com.apple.MobileSMS",
    "com.microsoft.teams2",
    "com.microsoft.Outlook",
    "net.whatsapp.WhatsApp",
    "ru.keepcoder.Telegram",
    "com.tinyspeck.slackmacgap",
    "org.whispersystems.signal-desktop",
};

// Chat, mail and meetings by their Linux desktop-entry ids.
constexpr std::string_view kTalkingAppsLinux[] = {
    "slack",
    "com.slack.Slack",
    "discord",
    "com.discordapp.Discord",
    "signal-desktop",
    "org.signal.Signal",
    "telegram-desktop",
    "org.telegram.desktop",
    "Zoom",
    "us.zoom.Zoom",
    "teams-for-linux",
    "thunderbird",
    "org.mozilla.Thunderbird",
    "net.thunderbird.Thunderbird",
    "org.gnome.Evolution",
    "org.kde.kmail2",
    "whatsapp-for-linux",
};

// A linear scan with exact byte equality; no case folding or prefix matching.
template <size_t N>
bool contains(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The host is the entry or one of its subdomains.
template <size_t N>
bool host_listed(const std::string_view (&list)[N], std::string_view host) {
  // A match is the entry itself or the entry after a dot: "api.github.com" matches "github.com",
  // but "notgithub.com" does not, because the byte before the suffix is 'o'.
  return std::any_of(std::begin(list), std::end(list), [&](std::string_view entry) {
    return host == entry || (host.size() > entry.size() && host.ends_with(entry) &&
                             host[host.size() - entry.size() - 1] == '.');
  });
}

// Returns a reference so callers can write through it; Other, and any value outside the switch,
// maps to other_ms.
template <class Bucket>
auto& category_field(Bucket& b, Category c) {
  switch (c) {
    case Category::Building: return b.building_ms;
    case Category::Reading: return b.reading_ms;
    case Category::Talking: return b.talking_ms;
    case Category::Other: break;
  }
  return b.other_ms;
}

// Largest duration first; stable_sort keeps equal durations in the order the totals yield them, so
// ties come out the same way on every call.
template <class Total>
std::vector<Total> ranked(const TotalsByKey& totals) {
  std::vector<Total> out;
  out.reserve(totals.size());
  for (const auto& [key, ms] : totals) out.push_back(Total{key, ms});
  std::stable_sort(out.begin(), out.end(),
                   [](const Total& a, const Total& b) { return a.ms > b.ms; });
  return out;
}

// Carries over only each interval's bounds, leaving the remaining fields to their defaults.
std::vector<ActivityBucket> empty_buckets(const std::vector<Interval>& intervals) {
  std::vector<ActivityBucket> out;
  out.reserve(intervals.size());
  for (const Interval& i : intervals) out.push_back(ActivityBucket{i.start, i.end});
  return out;
}

// operator[] creates the key with a zero duration the first time it is seen.
void add_to(TotalsByKey& totals, const std::string& key, int64_t ms) {
  int64_t& slot = totals[key];
  slot = add(slot, ms);
}

}  // namespace

int64_t& ActivityBucket::ms(Category c) { return category_field(*this, c); }
int64_t ActivityBucket::ms(Category c) const { return category_field(*this, c); }

Category categorize(std::string_view bundle_id, std::optional<std::string_view> host) {
  if (host) {
    if (host_listed(kTalkingHosts, *host)) return Category::Talking;
    if (host_listed(kBuildingHosts, *host)) return Category::Building;
  }
  if (contains(kBuildingApps, bundle_id) || contains(kBuildingAppsLinux, bundle_id))
    return Category::Building;
  if (contains(kReadingApps, bundle_id) || contains(kReadingAppsLinux, bundle_id))
    return Category::Reading;
  if (contains(kTalkingApps, bundle_id) || contains(kTalkingAppsLinux, bundle_id))
    return Category::Talking;
  return Category::Other;
}

// Clipped pieces are sorted by start, then end, with ties kept in span order, and the sweep starts
// each piece at the cursor so earlier time is never counted twice. Spans [0,10) and [5,20) give
// [0,10) for the first and [10,20) for the second; a span lying wholly inside an earlier piece
// gives nothing.
std::vector<Piece> owned_pieces(std::span<const Span> spans, int64_t start, int64_t end) {
  std::vector<Piece> clipped;
  for (size_t i = 0; i < spans.size(); ++i) {
    const int64_t s = std::max(spans[i].started_at, start);
    const int64_t e = std::min(spans[i].ended_at, end);
    if (s < e) clipped.push_back(Piece{s, e, i});
  }
  std::stable_sort(clipped.begin(), clipped.end(), [](const Piece& a, const Piece& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Piece> pieces;
  int64_t cursor = start;
  for (const Piece& p : clipped) {
    const int64_t s = std::max(p.start, cursor);
    // The cursor only moves forward, because a piece is kept only when it ends past the cursor.
    if (s < p.end) {
      pieces.push_back(Piece{s, p.end, p.span});
      cursor = p.end;
    }
  }
  return pieces;
}

std::vector<Interval> hour_buckets(int64_t start, int64_t end) {
  if (end <= start) return {};
  const int64_t n = add(sub(end, start), kHourMs - 1) / kHourMs;
  if (n > static_cast<int64_t>(kMaxBuckets))
    throw CoreError::too_many_buckets(static_cast<uint64_t>(n), kMaxBuckets);
  std::vector<Interval> out;
  out.reserve(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    out.push_back(
        Interval{add(start, mul(k, kHourMs)), std::min(add(start, mul(k + 1, kHourMs)), end)});
  }
  return out;
}

// The first bucket begins at start. Each following bucket begins where the previous one ended, at
// the next local midnight after its start, and the last bucket ends at end.
std::vector<Interval> day_buckets(int64_t start, int64_t end, const time::OffsetFn& offset) {
  if (end <= start) return {};
  // An offset function that runs backwards could put the last day before the first; the range
  // then still gets its one bucket.
  const int64_t n = time::local_day_count(start, end, offset);
  if (n > static_cast<int64_t>(kMaxBuckets))
    throw CoreError::too_many_buckets(static_cast<uint64_t>(n), kMaxBuckets);
  std::vector<Interval> out;
  out.reserve(static_cast<size_t>(n));
  int64_t b = start;
  for (int64_t k = 0; k < n; ++k) {
    int64_t e = end;
    if (k + 1 < n) {
      const int64_t next_day = add(time::local_day_of(b, offset), int64_t{1});
      e = std::min(end, time::midnight_of(next_day, b, offset));
    }
    // Keeps the bounds from running backwards when the midnight lookup lands before b; the bucket
    // is then empty instead of inverted.
    e = std::max(e, b);
    out.push_back(Interval{b, e});
    b = e;
  }
  return out;
}

// upper_bound finds the first bucket ending after s. The piece is then added bucket by bucket,
// with s advanced to each bucket's end. With buckets [0,1h) and [1h,2h), the piece [30m,90m) adds
// 30 minutes to each.
void split_across_buckets(std::span<ActivityBucket> buckets, Category c, int64_t s, int64_t e) {
  auto it = std::upper_bound(buckets.begin(), buckets.end(), s,
                             [](int64_t value, const ActivityBucket& b) { return value < b.end; });
  // Empty pieces, and pieces starting at or after the last bucket's end, add nothing.
  if (s >= e || it == buckets.end()) return;
  for (; it != buckets.end(); ++it) {
    int64_t& slot = it->ms(c);
    slot = add(slot, sub(std::min(it->end, e), s));
    // The time past the final bucket is dropped, since the loop ends when the buckets run out.
    if (it->end >= e) break;
    s = it->end;
  }
}

std::vector<AppTotal> sorted_apps(const TotalsByKey& apps) { return ranked<AppTotal>(apps); }
std::vector<SiteTotal> sorted_websites(const TotalsByKey& websites) {
  return ranked<SiteTotal>(websites);
}

// The bucket size follows the range length. An inverted or empty range still gets a summary, with
// no buckets and no pieces.
ActivitySummary summarize(std::span<const Span> spans, int64_t start, int64_t end,
                          const time::OffsetFn& offset) {
  ActivitySummary summary;
  summary.start = start;
  summary.end = end;
  if (sub(end, start) <= kMaxHourBucketRangeMs) {
    summary.bucket_kind = BucketKind::Hour;
    summary.buckets = empty_buckets(hour_buckets(start, end));
  } else {
    summary.bucket_kind = BucketKind::Day;
    summary.buckets = empty_buckets(day_buckets(start, end, offset));
  }

  // Reused only as four category counters through ms(c), so no separate per-category type is
  // needed.
  ActivityBucket by_category;  // only its four durations are used
  TotalsByKey apps;
  TotalsByKey websites;
  for (const Piece& piece : owned_pieces(spans, start, end)) {
    const Span& span = spans[piece.span];
    const int64_t d = sub(piece.end, piece.start);
    // Only spans with an address get a host, and url_host leaves non-web addresses without one, so
    // such spans count toward their application only.
    const std::optional<std::string> host = span.url ? track::url_host(*span.url) : std::nullopt;
    const Category c = categorize(span.bundle_id, host);
    summary.total = add(summary.total, d);
    add_to(apps, span.bundle_id, d);
    if (host) add_to(websites, *host, d);
    by_category.ms(c) = add(by_category.ms(c), d);
    split_across_buckets(summary.buckets, c, piece.start, piece.end);
  }
  // The category totals come out in kCategories order, whatever their sizes.
  for (size_t i = 0; i < kCategories.size(); ++i) {
    summary.categories[i] = CategoryTotal{kCategories[i], by_category.ms(kCategories[i])};
  }
  summary.apps = sorted_apps(apps);
  summary.websites = sorted_websites(websites);
  return summary;
}

}  // namespace tovi::core::activity
