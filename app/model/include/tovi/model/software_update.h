#pragma once
// Where the updater stands, and the update it found.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tovi::model {

struct SoftwareUpdateOffer {
  QString version;
  std::vector<QString> notes;        // release notes, one line of plain text each
  std::optional<std::int64_t> size;  // download size in bytes
  std::optional<QDateTime> releasedAt;

  friend bool operator==(const SoftwareUpdateOffer&, const SoftwareUpdateOffer&) = default;
};

class SoftwareUpdatePhase {
 public:
  struct UpToDate {
    std::optional<QDateTime> lastChecked;  // none before the first check
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
  };
  struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
  };
  struct Available {
    SoftwareUpdateOffer offer;
    friend bool operator==(const Available&, const Available&) = default;
  };
  struct Downloading {
    SoftwareUpdateOffer offer;
    std::int64_t received = 0;
    std::optional<std::int64_t> expected;  // none until the download reports its length
    friend bool operator==(const Downloading&, const Downloading&) = default;
  };
  struct Preparing {
    SoftwareUpdateOffer offer;
    friend bool operator==(const Preparing&, const Preparing&) = default;
  };
  struct Ready {
    SoftwareUpdateOffer offer;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  struct Installing {
    SoftwareUpdateOffer offer;
    friend bool operator==(const Installing&, const Installing&) = default;
  };
  struct Failed {
    QString message;
    std::optional<QDateTime> lastChecked;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using Case = std::variant<UpToDate, Checking, Available, Downloading, Preparing, Ready,
                            Installing, Failed>;

  SoftwareUpdatePhase() = default;
  template <class C>
  requires std::is_constructible_v<Case, C&&> SoftwareUpdatePhase(C&& c)
      : case_(std::forward<C>(c)) {}  // NOLINT: implicit from each case

  const Case& value() const { return case_; }
  template <class C>
  const C* as() const {
    return std::get_if<C>(&case_);
  }

  // The offer carried by available, downloading, preparing, ready and installing; none otherwise.
  std::optional<SoftwareUpdateOffer> offer() const;

  friend bool operator==(const SoftwareUpdatePhase&, const SoftwareUpdatePhase&) = default;

 private:
  Case case_;
};

}  // namespace tovi::model
