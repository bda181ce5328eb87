// The table of figures, ratios and budgets.
#include "bench/Figures.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/Measure.h"
#include "bench/Scenarios.h"

namespace bench {
namespace {

// The information refresh on the default notebook as it was measured
// before its lookups and string writes were brought down to their work
// (callgrind, optimised build); its budget is a share of that.
constexpr double kRefreshBaselineInstructions = 721e6;
constexpr double kRefreshBudgetShare = 0.02;

struct Measured {
  double Value = 0;   // instructions or nanoseconds
  double Driver = 0;  // the driver's own instructions (instruction mode)
  bool Known = false;
};

class Meter {
 public:
  explicit Meter(bool Instructions) : Instructions_(Instructions) {}

  const Measured &Of(const std::string &Scenario) {
    auto Found = Cache_.find(Scenario);
    if (Found != Cache_.end()) return Found->second;
    Measured Result;
    if (Instructions_) {
      if (std::optional<InstructionCount> Count = CountInstructions(Scenario)) {
        Result = {double(Count->Total), double(Count->Driver), true};
      }
    } else {
      Result = {MedianNanoseconds(Scenario, 9), 0, true};
    }
    return Cache_[Scenario] = Result;
  }
  bool Instructions() const { return Instructions_; }
  const char *Unit() const { return Instructions_ ? "instructions" : "processor time"; }

 private:
  bool Instructions_;
  std::map<std::string, Measured> Cache_;
};

// Instructions as counts; in time mode, nanoseconds as times.
bool gTimes = false;

std::string Amount(double Value) {
  char Text[32];
  if (gTimes) {
    if (Value >= 1e6) {
      std::snprintf(Text, sizeof(Text), "%.2f ms", Value / 1e6);
    } else {
      std::snprintf(Text, sizeof(Text), "%.1f us", Value / 1e3);
    }
    return Text;
  }
  if (Value >= 1e6) {
    std::snprintf(Text, sizeof(Text), "%.2f M", Value / 1e6);
  } else if (Value >= 1e3) {
    std::snprintf(Text, sizeof(Text), "%.1f k", Value / 1e3);
  } else {
    std::snprintf(Text, sizeof(Text), "%.0f", Value);
  }
  return Text;
}

void Row(const char *Figure, double Value, double Floor, double Budget) {
  double Ratio = Value / Floor;
  std::printf("%-46s %12s %12s %8.3f   <= %-6.3g %s\n", Figure, Amount(Value).c_str(), Amount(Floor).c_str(), Ratio,
              Budget, Ratio <= Budget ? "met" : "MISSED");
}

// A figure whose budget is an amount of its own unit, not a ratio.
void Bounded(const char *Figure, double Value, double Budget) {
  std::printf("%-46s %12s %12s %8s   <= %-6s %s\n", Figure, Amount(Value).c_str(), "", "", Amount(Budget).c_str(),
              Value <= Budget ? "met" : "MISSED");
}

void Plain(const char *Figure, double Value, const char *Note = "") {
  std::printf("%-46s %12s %12s %8s   %s\n", Figure, Amount(Value).c_str(), "", "", Note);
}

void Missing(const char *Figure, const char *Why) { std::printf("%-46s %12s   %s\n", Figure, "-", Why); }

void ImageFigure() {
  std::error_code Error;
  auto Size = std::filesystem::file_size(ImagePath(), Error);
  if (Error) {
    Missing("Image / its content bytes", "no image built");
    return;
  }
  bool Times = gTimes;
  gTimes = false;  // bytes, in either mode
  Row("Image / its content bytes (bytes)", double(Size), double(ContentBytes()), 1.10);
  gTimes = Times;
}

void EntryFigures(Meter &M) {
  const Measured &Entry = M.Of("entry");
  const Measured &WithEnd = M.Of("entry-end-of-dxe");
  const Measured &Copy = M.Of("package-list-copy");
  if (!Entry.Known || !Copy.Known) {
    Missing("Entry point", "not measured");
    return;
  }
  if (M.Instructions()) {
    Row("Entry point: driver code / package-list copy", Entry.Driver, Copy.Value, 1.5);
    Plain("Entry point, all (driver and platform)", Entry.Value);
  } else {
    Plain("Entry point, all (driver and platform)", Entry.Value,
          (std::to_string(Entry.Value / Copy.Value).substr(0, 6) +
           " x the copy; the driver's share needs valgrind")
              .c_str());
  }
  if (WithEnd.Known) Plain("Entry point and END_OF_DXE, all", WithEnd.Value);
  Plain("  floor: the five package lists copied once", Copy.Value);
}

// The driver's members against the conversions they call; and the same
// through the emulated routing, which adds its own work on the form sets
// (the defaults it appends) and carries no budget.
void RoundTripFigure(Meter &M) {
  const Measured &Driver = M.Of("driver-round-trip");
  const Measured &Routed = M.Of("round-trip");
  const Measured &Bare = M.Of("bare-conversions");
  if (!Driver.Known || !Routed.Known || !Bare.Known) {
    Missing("Round trip of the largest store", "not measured");
    return;
  }
  Row("ExtractConfig+RouteConfig / bare conversions", Driver.Value, Bare.Value, 1.5);
  Plain("  the same through the emulated routing", Routed.Value,
        (std::to_string(Routed.Value / Bare.Value).substr(0, 6) + " x the conversions").c_str());
}

void RefreshFigures(Meter &M) {
  const Measured &Refresh = M.Of("refresh");
  const Measured &Writes = M.Of("refresh-writes");
  if (!Refresh.Known || !Writes.Known) {
    Missing("Information refresh", "not measured");
    return;
  }
  Plain("Information refresh / writing its strings once", Refresh.Value,
        (std::to_string(Refresh.Value / Writes.Value).substr(0, 6) + " x the writes (" + Amount(Writes.Value) + ")")
            .c_str());
  if (M.Instructions()) {
    Row("Information refresh / before (721 M)", Refresh.Value, kRefreshBaselineInstructions, kRefreshBudgetShare);
  } else {
    Missing("Information refresh / before (721 M)", "budget in instructions: needs valgrind");
  }
}

// Budgets in time, whatever the mode: a key and its redrawn screen on the
// largest form in processor time; the program, started as `make run`
// starts it, to its first screen in wall-clock time (it boots, draws the
// first screen and, its one key handled, ends).
void SetupProgramFigures() {
  bool Times = gTimes;
  gTimes = true;
  double Key = MedianNanoseconds("setup-key-to-screen", 9) / 2;
  Bounded("Setup program: key to redrawn USB form (time)", Key, 5e6);
  std::optional<double> Start =
      MedianProcessNanoseconds({SetupsimPath(), "--no-nvram", "--keys", "home"}, 5);
  if (Start) {
    Bounded("Setup program: start to first screen (time)", *Start, 0.3e9);
  } else {
    Missing("Setup program: start to the first screen", "setupsim could not be run");
  }
  gTimes = Times;
}

}  // namespace

int PrintFigures() {
  Meter M(HaveValgrind());
  gTimes = !M.Instructions();
  std::printf("Figures in %s (valgrind %s), each with its floor or peer of the same run.\n\n", M.Unit(),
              M.Instructions() ? "found: callgrind counts" : "not found: medians of 9 runs");
  std::printf("%-46s %12s %12s %8s   %s\n", "Figure", "measured", "floor/peer", "ratio", "budget");
  ImageFigure();
  EntryFigures(M);
  RoundTripFigure(M);
  RefreshFigures(M);
  const Measured &Fetch = M.Of("fetch-setup-string");
  if (Fetch.Known) Plain("FetchSetupString, one call", Fetch.Value);
  const Measured &Popup = M.Of("show-message-popup");
  if (Popup.Known && Fetch.Known) {
    Plain("ShowMessagePopup, three lines", Popup.Value,
          (std::to_string(Popup.Value / Fetch.Value).substr(0, 6) + " x one FetchSetupString").c_str());
  } else {
    Missing("ShowMessagePopup", "not measured");
  }
  SetupProgramFigures();
  return 0;
}

}  // namespace bench
