/*
 * Tests for spans and reminders on a fresh store. Spans open independently, and ending one again
 * overwrites its end; a span writes its application row in the same commit; and close_open_spans
 * picks the newest frame time, but never a time before the span's start. Due reminders come in
 * due-time-then-id order, and completed ones drop out. A reminder's frame reference is cleared
 * when the frame is deleted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_test_util.h"
#include "tovi/store/store.h"
#include "tovi_test_util.h"

namespace {

using tovi::store::ReminderRow;
using tovi::store::Store;
using tovi::store::StoreError;
using tovi::store::storetest::StoreFixture;

class SpansRemindersTest : public ::testing::Test, public StoreFixture {
 protected:
  // COALESCE turns a NULL end into -1, which this helper reports as still open.
  std::optional<int64_t> span_end(int64_t id) {
    const int64_t end =
        count("SELECT COALESCE(ended_at, -1) FROM spans WHERE id = " + std::to_string(id));
    return end == -1 ? std::nullopt : std::optional<int64_t>(end);
  }
  // Fails when `f` returns normally; otherwise checks both the NotFound kind and the exact
  // message, while other exception types propagate.
  void expect_not_found(const std::function<void()>& f, const char* message) {
    try {
      f();
      ADD_FAILURE() << "expected " << message;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
      EXPECT_STREQ(e.what(), message);
    }
  }
};

TEST_F(SpansRemindersTest, SpansOpenIndependentlyAndEndRepeatably) {
  const int64_t a =
      store().begin_span("org.example.editor", "Editor", "main.cpp", std::nullopt, 100);
  const int64_t b =
      store().begin_span("org.example.web", "Web", std::nullopt, "https://example.org/", 200);
  EXPECT_EQ(span_end(a), std::nullopt);
  EXPECT_EQ(span_end(b), std::nullopt);

  store().end_span(a, 300);
  store().end_span(a, 50);  // an end before the start is stored as given
  EXPECT_EQ(span_end(a), 50);
  expect_not_found([&] { store().end_span(42, 1); }, "no span with id 42");

  // A new name for a known bundle identifier renames the one application row.
  store().begin_span("org.example.editor", "Editor Pro", std::nullopt, std::nullopt, 400);
  // Two rows, editor and web: the third span reused the editor row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name = 'Editor Pro'"), 1);
  EXPECT_EQ(
      count(
          "SELECT COUNT(*) FROM spans WHERE url = 'https://example.org/' AND window_title IS NULL"),
      1);
}

TEST_F(SpansRemindersTest, FailedSpanLeavesNoApplicationRow) {
  exec(
      "CREATE TRIGGER refuse_spans BEFORE INSERT ON spans BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  // The trigger aborts the span insert, and no application row is left behind, so both inserts
  // commit or fail together.
  EXPECT_THROW(store().begin_span("org.example.new", "New", std::nullopt, std::nullopt, 1),
               StoreError);
  EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 0);
}

TEST_F(SpansRemindersTest, CloseOpenSpansEndsAtNewestFrameButNotBeforeStart) {
  const int64_t early = store().begin_span("a", "A", std::nullopt, std::nullopt, 1000);
  const int64_t late = store().begin_span("a", "A", std::nullopt, std::nullopt, 9000);
  const int64_t ended = store().begin_span("a", "A", std::nullopt, std::nullopt, 10);
  store().end_span(ended, 20);
  const int64_t seg = store().begin_segment("s.mp4", 0, 1, 1);
  add_frame_row(seg, 3000);
  add_frame_row(seg, 5000);

  // early ends at the newest frame, 5000; late started after that frame, so it ends at its start,
  // 9000; ended keeps 20. A second call finds nothing open.
  EXPECT_EQ(store().close_open_spans(), 2u);
  EXPECT_EQ(span_end(early), 5000);
  EXPECT_EQ(span_end(late), 9000);
  EXPECT_EQ(span_end(ended), 20);
  EXPECT_EQ(store().close_open_spans(), 0u);
}

TEST_F(SpansRemindersTest, CloseOpenSpansWithoutFramesEndsAtStart) {
  const int64_t s = store().begin_span("a", "A", std::nullopt, std::nullopt, 1234);
  EXPECT_EQ(store().close_open_spans(), 1u);
  EXPECT_EQ(span_end(s), 1234);
}

TEST_F(SpansRemindersTest, DueRemindersByDueTimeThenId) {
  const int64_t r1 = store().add_reminder(std::nullopt, 1, 100, "one");
  const int64_t r2 = store().add_reminder(std::nullopt, 2, 50, "");
  const int64_t r3 = store().add_reminder(std::nullopt, 3, 100, "three");
  auto ids = [&](int64_t now) {
    std::vector<int64_t> out;
    for (const auto& r : store().due_reminders(now)) out.push_back(r.id);
    return out;
  };
  // Due means due time at most `now`; r1 and r3 share 100 and are ordered by id.
  EXPECT_THAT(ids(100), ::testing::ElementsAre(r2, r1, r3));
  EXPECT_THAT(ids(99), ::testing::ElementsAre(r2));
  EXPECT_THAT(ids(49), ::testing::IsEmpty());
  EXPECT_EQ(store().due_reminders(50).at(0),
            (ReminderRow{r2, std::nullopt, 2, 50, "", std::nullopt}));

  store().complete_reminder(r2, 60);
  // Completing again overwrites done_at with 70, and completed reminders are no longer due.
  store().complete_reminder(r2, 70);
  EXPECT_THAT(ids(1000), ::testing::ElementsAre(r1, r3));
  EXPECT_EQ(count("SELECT done_at FROM reminders WHERE id = " + std::to_string(r2)), 70);
  expect_not_found([&] { store().complete_reminder(7, 1); }, "no reminder with id 7");
}

TEST_F(SpansRemindersTest, ReminderKeepsItsFrameUntilTheFrameGoes) {
  const int64_t seg = store().begin_segment("s.mp4", 0, 1, 1);
  const int64_t frame = add_frame_row(seg, 10);
  const int64_t r = store().add_reminder(frame, 1, 5, "look");
  EXPECT_EQ(store().due_reminders(5).at(0).frame_id, frame);
  exec("DELETE FROM frames");
  // Deleting the frame leaves the reminder with no frame.
  EXPECT_EQ(store().due_reminders(5).at(0),
            (ReminderRow{r, std::nullopt, 1, 5, "look", std::nullopt}));

  try {
    // An id with no frame row fails with the Sqlite kind and adds no reminder.
    store().add_reminder(frame + 100, 1, 5, "dangling");
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Sqlite);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM reminders"), 1);
}

}  // namespace
