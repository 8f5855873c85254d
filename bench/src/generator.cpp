/*
 * Generates a repeatable synthetic recorder history and feeds it to a Sink. Each day, day() walks
 * 2-second capture ticks across the active window. Focus changes arrive at exponential gaps and
 * close one span and open the next, segments rotate every segment_ms, and kept frames carry text
 * that drifts from the previous frame. State holds the random source, the vocabulary, each
 * application's pool of recurring lines and its recent windows. Pools, project names and channel
 * names come from fixed seeds, not config.seed, so the seed only changes the activity sequence.
 * Calls reach the sink in the order begin_segment, begin_span, then record_frame calls, then
 * end_span, finish_segment and end_of_day.
 */
#include "tovi/bench/generator.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "tovi/bench/rng.h"
#include "tovi/bench/text.h"

namespace tovi::bench {

namespace {

// weight is a relative share used by draw_app; the shares need not sum to any particular total.
struct AppSpec {
  const char* bundle_id;
  const char* name;
  AppKind kind;
  double weight;
};

// Most used first.
constexpr AppSpec kApps[] = {
    {"org.mozilla.firefox", "Firefox", AppKind::Browser, 30},
    {"com.visualstudio.code", "Visual Studio Code", AppKind::Editor, 22},
    {"org.gnome.Terminal", "Terminal", AppKind::Terminal, 12},
    {"com.slack.Slack", "Slack", AppKind::Chat, 10},
    {"com.google.Chrome", "Google Chrome", AppKind::Browser, 8},
    {"org.mozilla.Thunderbird", "Thunderbird", AppKind::Mail, 6},
    {"org.libreoffice.Writer", "LibreOffice Writer", AppKind::Document, 5},
    {"us.zoom.Zoom", "Zoom", AppKind::Meeting, 3},
    {"org.gnome.Nautilus", "Files", AppKind::Files, 2},
    {"com.spotify.Client", "Spotify", AppKind::Music, 2},
};
constexpr size_t kAppCount = std::size(kApps);

constexpr const char* kHosts[] = {
    "github.com",          "stackoverflow.com",    "en.wikipedia.org",
    "docs.python.org",     "news.ycombinator.com", "mail.google.com",
    "calendar.google.com", "www.youtube.com",      "developer.mozilla.org",
    "www.reddit.com",      "en.cppreference.com",  "www.bbc.co.uk",
    "www.nytimes.com",     "drive.google.com",     "docs.google.com",
    "jira.example.com",    "wiki.example.com",     "gitlab.example.com",
    "www.amazon.com",      "maps.google.com",      "translate.google.com",
    "www.linkedin.com",    "sqlite.org",           "crates.io",
    "arxiv.org",
};

// The number of recurring lines per application, and also the rank range of pool_zipf, so every
// pool index drawn stays inside the pool.
constexpr size_t kPoolSize = 1'200;
// A window beyond this many is dropped from the back of an application's context deque.
constexpr size_t kMaxContexts = 10;
constexpr uint64_t kVocabularySeed = 0x70BE11;
// The spacing of capture ticks in day().
constexpr int64_t kCaptureMs = 2'000;

// One window of an application: screen holds the frame's body lines, and the clock line is added
// only when a frame is built.
struct Context {
  std::string title;
  std::optional<std::string> url;
  std::string host;
  std::vector<std::string> screen;
};

struct App {
  AppSpec spec;
  std::vector<std::string> pool;  // recurring lines, Zipf-ranked
  std::deque<Context> contexts;   // most recent first
};

}  // namespace

// Everything needed to replay a run: identical config gives identical sink calls, because every
// draw comes from rng or from fixed-seed local generators.
struct Generator::State {
  GenConfig config;
  Rng rng;
  Vocabulary vocab;
  LineMaker maker;
  Zipf pool_zipf{kPoolSize, 1.0};
  Zipf host_zipf{std::size(kHosts), 1.0};
  std::vector<double> app_cumulative;
  std::vector<App> apps;
  std::vector<std::string> projects;
  std::vector<std::string> channels;

  // Recording state.
  size_t current_app = 0;
  // The span left open across ticks; it is reset at the end of each day so the next day does not
  // end it a second time.
  std::optional<int64_t> span_id;
  int64_t segment_id = 0;
  // The start of the current segment; frame pts values and segment rotation are measured from it.
  int64_t segment_start = 0;

  explicit State(const GenConfig& c)
      : config(c), rng(c.seed), vocab(c.vocabulary, kVocabularySeed), maker(vocab) {
    double sum = 0;
    // Running sums of the weights: 30, 52, 64, 74, 82, 88, 93, 96, 98, 100.
    for (const auto& a : kApps) app_cumulative.push_back(sum += a.weight);
    // A fixed seed, so project and channel names do not depend on config.seed.
    Rng setup(kVocabularySeed + 1);
    for (int i = 0; i < 8; ++i) projects.push_back(maker.identifier(setup));
    for (int i = 0; i < 20; ++i) channels.push_back(vocab.draw(setup) + "-" + vocab.draw(setup));
    const auto& planted = planted_lines();
    for (size_t a = 0; a < kAppCount; ++a) {
      App app{kApps[a], {}, {}};
      // A separate seed per application makes each pool different while keeping it stable across
      // runs.
      Rng pool_rng(kVocabularySeed + 100 + a);
      app.pool.reserve(kPoolSize);
      for (size_t i = 0; i < kPoolSize; ++i) {
        app.pool.push_back(
            maker.novel(app.spec.kind, pool_rng, 0, kHosts[pool_rng.below(std::size(kHosts))]));
      }
      // Planted lines sit at middling ranks of the text-heavy applications.
      if (app.spec.kind == AppKind::Browser || app.spec.kind == AppKind::Document ||
          app.spec.kind == AppKind::Mail) {
        // Index examples: for the Firefox entry (a = 0) the indices are 40, 77, 114, 151 and 188.
        // The largest possible, 40 + 37·4 + 9 = 197, stays well below kPoolSize.
        for (size_t i = 0; i < planted.size(); ++i) app.pool[40 + 37 * i + a] = planted[i];
      }
      apps.push_back(std::move(app));
    }
  }

  size_t draw_app() {
    // Example: u = 45 gives upper_bound at the running sum 52, which is index 1, Visual Studio
    // Code. The min guards against u landing on the total.
    const double u = rng.unit() * app_cumulative.back();
    const auto it = std::upper_bound(app_cumulative.begin(), app_cumulative.end(), u);
    return std::min(static_cast<size_t>(it - app_cumulative.begin()), kAppCount - 1);
  }

  std::string new_line(const App& app, const Context& ctx, int64_t t) {
    if (rng.chance(0.35)) return app.pool[pool_zipf.draw(rng)];
    return maker.novel(app.spec.kind, rng, t, ctx.host);
  }

  // Only Browser windows get a host and a url. Other kinds leave url unset, and novel uses the
  // host only for Browser lines.
  Context new_context(const App& app, int64_t t) {
    Context ctx;
    const std::string& project = projects[rng.below(projects.size())];
    switch (app.spec.kind) {
      case AppKind::Browser:
        ctx.host = kHosts[host_zipf.draw(rng)];
        ctx.url = maker.address(rng, ctx.host);
        ctx.title = maker.title_case(rng, 3, 7) + " - " + app.spec.name;
        break;
      case AppKind::Editor:
        ctx.title = maker.identifier(rng) + ".cpp - " + project + " - Visual Studio Code";
        break;
      case AppKind::Terminal: ctx.title = "dev@workstation: ~/src/" + project; break;
      case AppKind::Chat:
        ctx.title = "#" + channels[rng.below(channels.size())] + " | Slack";
        break;
      case AppKind::Mail: ctx.title = maker.title_case(rng, 2, 6) + " - Thunderbird"; break;
      case AppKind::Document:
        ctx.title = maker.title_case(rng, 2, 5) + ".odt - LibreOffice Writer";
        break;
      case AppKind::Files: ctx.title = project; break;
      case AppKind::Music: ctx.title = "Spotify"; break;
      case AppKind::Meeting: ctx.title = "Zoom Meeting"; break;
    }
    // One line is kept back for the clock added by frame(). For example, lines_per_frame 30 gives
    // 29 screen lines plus the clock, and the screen never has fewer than 1 line.
    const size_t n = static_cast<size_t>(std::max(1, config.lines_per_frame - 1));
    ctx.screen.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      ctx.screen.push_back(rng.chance(0.6) ? app.pool[pool_zipf.draw(rng)]
                                           : maker.novel(app.spec.kind, rng, t, ctx.host));
    }
    return ctx;
  }

  // A focus change: another application (or another window of the same one).
  Context& switch_focus(int64_t t) {
    size_t a = draw_app();
    // A repeat of the same application is redrawn once half the time, which makes repeats rarer
    // without ruling them out.
    if (a == current_app && rng.chance(0.5)) a = draw_app();
    current_app = a;
    App& app = apps[a];
    // 70 % of switches go back to an existing window: in half of those the most recent one,
    // otherwise a uniformly chosen one, which may also be index 0.
    if (!app.contexts.empty() && rng.chance(0.7)) {
      const size_t i = rng.chance(0.5) ? 0 : rng.below(app.contexts.size());
      if (i != 0) {
        Context c = std::move(app.contexts[i]);
        app.contexts.erase(app.contexts.begin() + static_cast<std::ptrdiff_t>(i));
        // Moving the chosen window to the front keeps the deque ordered most recent first.
        app.contexts.push_front(std::move(c));
      }
    } else {
      app.contexts.push_front(new_context(app, t));
      if (app.contexts.size() > kMaxContexts) app.contexts.pop_back();
    }
    // The reference points into the deque. day() keeps it only until the next switch_focus call.
    return app.contexts.front();
  }

  // 5 to 15 lines change: the view scrolls, or lines here and there are replaced.
  int mutate(const App& app, Context& ctx, int64_t t) {
    auto& screen = ctx.screen;
    // k is capped by the screen size, so a screen shorter than 5 lines changes completely.
    const int k = static_cast<int>(
        std::min<int64_t>(rng.between(5, 15), static_cast<int64_t>(screen.size())));
    if (rng.chance(0.5)) {
      // Scrolling drops the top k lines and appends k new ones, so the screen keeps its length.
      screen.erase(screen.begin(), screen.begin() + k);
      for (int i = 0; i < k; ++i) screen.push_back(new_line(app, ctx, t));
    } else {
      // Random positions can repeat, so fewer than k distinct lines may change, but k is still
      // returned.
      for (int i = 0; i < k; ++i) screen[rng.below(screen.size())] = new_line(app, ctx, t);
    }
    return k;
  }

  GenFrame frame(const App& app, const Context& ctx, int64_t t, float ratio) {
    GenFrame f;
    f.captured_at_ms = t;
    f.segment_id = segment_id;
    f.pts_ms = t - segment_start;
    f.bundle_id = app.spec.bundle_id;
    f.app_name = app.spec.name;
    f.window_title = ctx.title;
    f.url = ctx.url;
    f.change_ratio = ratio;
    f.lines.reserve(ctx.screen.size() + 1);
    // Editor lines are tagged as accessibility text and every other line as OCR, matching the
    // source mapping in EngineAdapter.
    const bool accessibility = app.spec.kind == AppKind::Editor;
    for (size_t i = 0; i < ctx.screen.size(); ++i) {
      const auto& text = ctx.screen[i];
      const uint16_t x = static_cast<uint16_t>(250 + (i % 3) * 40);
      // Width is 60 per character, capped so x + w stays within 9700. For example, 20 characters
      // at x 290 give min(9410, 1200) = 1200.
      const uint16_t w = static_cast<uint16_t>(std::min<size_t>(9700 - x, 60 * text.size()));
      f.lines.push_back(
          GenLine{text, x, static_cast<uint16_t>(80 + i * 122), w, 100, accessibility});
    }
    // The clock line is always last and always at the same position.
    f.lines.push_back(GenLine{clock_text(t), 9300, 9850, 500, 100, false});
    return f;
  }

  void begin_segment(Sink& sink, int64_t t) {
    std::string stamp = timestamp_text(t);
    // timestamp_text returns "YYYY-MM-DD HH:MM:SS", and these two steps make it
    // "YYYY-MM-DD/HH-MM-SS", giving one directory per day.
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    stamp[10] = '/';
    segment_id = sink.begin_segment("segments/" + stamp + ".mp4", t, 1920, 1080);
    segment_start = t;
  }

  void finish_segment(Sink& sink, int64_t t) {
    // The reported segment size is drawn between 4 and 25 million bytes.
    sink.finish_segment(segment_id, t, static_cast<uint64_t>(rng.between(4'000'000, 25'000'000)));
  }

  int64_t next_focus_gap() {
    // This is inverse-CDF sampling of an exponential with mean mean_focus_ms. unit() is below 1,
    // so 1 − u is in (0, 1] and the log is finite.
    const double gap = -static_cast<double>(config.mean_focus_ms) * std::log(1.0 - rng.unit());
    // The gap is never shorter than 8 seconds.
    return std::max<int64_t>(8'000, static_cast<int64_t>(gap));
  }

  void day(Sink& sink, int index) {
    // Days are whole 86,400,000 ms apart from first_day_ms, and activity begins active_from_ms
    // into each day.
    const int64_t start = config.first_day_ms + index * 86'400'000LL + config.active_from_ms;
    const int64_t end = start + config.active_ms;
    begin_segment(sink, start);
    // With next_focus at start, the first tick always opens a span and sets ctx before any frame
    // uses it.
    int64_t next_focus = start;
    Context* ctx = nullptr;
    for (int64_t tick = start; tick < end; tick += kCaptureMs) {
      bool forced = false;
      // A focus change ends the previous span at this tick and forces a frame, so every span
      // starts with a recorded frame.
      if (tick >= next_focus) {
        if (span_id) sink.end_span(*span_id, tick);
        ctx = &switch_focus(tick);
        const App& app = apps[current_app];
        span_id = sink.begin_span(app.spec.bundle_id, app.spec.name, ctx->title, ctx->url, tick);
        next_focus = tick + next_focus_gap();
        forced = true;
      }
      // Rotation is checked after the focus change, so a forced frame on the boundary lands in the
      // new segment.
      if (tick >= segment_start + config.segment_ms) {
        finish_segment(sink, tick);
        begin_segment(sink, tick);
      }
      // Skipped ticks do not mutate the screen, so two kept frames in one span differ by exactly
      // one mutate() call.
      if (!forced && !rng.chance(config.keep_probability)) continue;
      const App& app = apps[current_app];
      float ratio;
      if (forced) {
        ratio = static_cast<float>(0.5 + 0.5 * rng.unit());
      } else {
        const int changed = mutate(app, *ctx, tick);
        // Example: 10 changed lines give 10/80 × [0.6, 1.4), a ratio from 0.075 to 0.175, clamped
        // to [0.01, 1].
        ratio =
            static_cast<float>(std::clamp(changed / 80.0 * (0.6 + 0.8 * rng.unit()), 0.01, 1.0));
      }
      // Up to 40 ms of jitter is added before pts is taken, so pts can exceed segment_ms by up to
      // 40 ms.
      const int64_t captured = tick + rng.between(0, 40);
      sink.record_frame(frame(app, *ctx, captured, ratio));
    }
    if (span_id) sink.end_span(*span_id, end);
    span_id.reset();
    finish_segment(sink, end);
    sink.end_of_day();
  }
};

Generator::Generator(const GenConfig& config) : state_(std::make_unique<State>(config)) {}
Generator::~Generator() = default;

// Days run in order, and progress, when set, receives the number of days completed so far.
void Generator::run(Sink& sink, const std::function<void(int)>& progress) {
  for (int d = 0; d < state_->config.days; ++d) {
    state_->day(sink, d);
    if (progress) progress(d + 1);
  }
}

const GenConfig& Generator::config() const { return state_->config; }

const std::string& Generator::word(size_t rank) const { return state_->vocab.word(rank); }

// Pairs of bundle id and display name, in kApps order.
std::vector<std::pair<std::string, std::string>> Generator::applications() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& a : kApps) out.emplace_back(a.bundle_id, a.name);
  return out;
}

}  // namespace tovi::bench
