#pragma once
// Statement texts used by more than one source file, so every use shares one cached statement.
namespace tovi::store::sql {

inline constexpr const char* kInsertLayout =
    "INSERT INTO frame_text (frame_id, layout) VALUES (?1, ?2)";
inline constexpr const char* kInsertRun =
    "INSERT INTO line_runs (line_id, first_frame, last_frame) VALUES (?1, ?2, ?3)";

}  // namespace tovi::store::sql
