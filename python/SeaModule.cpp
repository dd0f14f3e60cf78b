// quorrin._sea: the engine's plane sea for Python, the class under quorrin.Sea.
// Each sea is an object of its own with its own random stream; the program-wide
// sea that the window and the free functions use is never touched. The work
// of a step runs without Python's global lock, so that threads step seas side
// by side; one sea's methods take turns on its lock.

#include "sea/PlaneSea.h"
#include "sea/SeaPatterns.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

// The clock that the random source's Randomize reads. Every sea here is
// seeded by its caller and nothing calls Randomize.
std::int64_t ClockSeconds() {
    return 0;
}

namespace {

constexpr std::int64_t LargestSeed = 2147483647;
constexpr const char* SeedWords = "seeds are whole seconds from 0 to 2147483647";
constexpr const char* FillWords = "the fill is \"random\", \"sharks\", \"minnows\" or \"empty\"";
// The cells a step makes before it lets Python's signal handlers run.
constexpr std::int64_t GenerationStretchCells = std::int64_t{1} << 24;

// The measures' Fourier transforms are planned by FFTW, whose planner is one
// for the process and not to be called from two threads at once: the
// measures of every sea, and the letting go of their plans, take turns.
std::mutex& PlannerMutex() {
    static std::mutex planner;
    return planner;
}

void CheckRange(const char* name, std::int64_t value, std::int64_t low, std::int64_t high,
                const char* what) {
    if (value < low || value > high) {
        throw py::value_error(std::string(name) + "=" + std::to_string(value) + ": " +
                              std::to_string(value) + " is outside " + std::to_string(low) +
                              " to " + std::to_string(high) + "; " + what);
    }
}

class PythonSea {
public:
    PythonSea(std::int64_t width, std::int64_t height, std::int64_t minnowsToLive,
              std::int64_t sharksToEat) {
        const char* side = "each side is a whole number from 3 to 100000";
        CheckRange("width", width, SmallestSeaSide, LargestSeaSide, side);
        CheckRange("height", height, SmallestSeaSide, LargestSeaSide, side);
        CheckRange("minnows_to_live", minnowsToLive, 0, LargestThreshold,
                   "a shark's neighbours are 0 to 8 minnows");
        CheckRange("sharks_to_eat", sharksToEat, 0, LargestThreshold,
                   "a minnow's neighbours are 0 to 8 sharks");
        py::gil_scoped_release unlocked;
        sea_ = PlaneSea::Make(
            static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
            {static_cast<std::int32_t>(minnowsToLive), static_cast<std::int32_t>(sharksToEat)});
        if (sea_ == nullptr) {
            throw std::bad_alloc();
        }
        Recount();
    }

    ~PythonSea() {
        std::lock_guard planner(PlannerMutex());
        meter_.reset();
    }
    PythonSea(const PythonSea&) = delete;
    PythonSea& operator=(const PythonSea&) = delete;

    std::int32_t Width() const { return sea_->Width(); }
    std::int32_t Height() const { return sea_->Height(); }
    std::int32_t MinnowsToLive() const { return sea_->Rule().minnowsToLive; }
    std::int32_t SharksToEat() const { return sea_->Rule().sharksToEat; }

    void Fill(const std::string& kind, std::optional<std::int64_t> seed) {
        std::optional<CellKind> every;
        if (kind == "sharks") {
            every = Shark;
        } else if (kind == "minnows") {
            every = Minnow;
        } else if (kind == "empty") {
            every = Empty;
        } else if (kind != "random") {
            throw py::value_error("kind=\"" + kind + "\": " + FillWords);
        }
        if (every.has_value() && seed.has_value()) {
            throw py::value_error("seed=" + std::to_string(*seed) +
                                  ": only the \"random\" fill draws a seed; the other fills "
                                  "start the same every time");
        }
        if (seed.has_value()) {
            CheckRange("seed", *seed, 0, LargestSeed, SeedWords);
        }
        py::gil_scoped_release unlocked;
        std::lock_guard lock(mutex_);
        if (every.has_value()) {
            sea_->Fill(*every);
        } else {
            // Random Fish: the stream started again from the seed, then the scatter.
            sea_->Seed(static_cast<std::uint32_t>(seed.value_or(0)));
            sea_->ScatterFish();
        }
        Recount();
    }

    // Every cell from `cells`, (height, width) of 0, 1 and 2; with a seed, the
    // stream started again from it and the fish scattered before, as when
    // Random Fish was pressed and the sea then drawn by hand.
    void Place(const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>& cells,
               std::optional<std::int64_t> seed) {
        if (cells.ndim() != 2 || cells.shape(0) != Height() || cells.shape(1) != Width()) {
            throw py::value_error("the cells are not of the sea's shape (" +
                                  std::to_string(Height()) + ", " + std::to_string(Width()) + ")");
        }
        if (seed.has_value()) {
            CheckRange("seed", *seed, 0, LargestSeed, SeedWords);
        }
        const std::uint8_t* from = cells.data();
        const std::int32_t width = Width();
        const std::int32_t height = Height();
        std::vector<std::uint8_t> kinds(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t kind = from[static_cast<std::size_t>(y) * width + x];
                if (kind > Minnow) {
                    throw py::value_error("the cell at row " + std::to_string(y) + ", column " +
                                          std::to_string(x) + " is " + std::to_string(kind) +
                                          "; a cell is 0 (water), 1 (a shark) or 2 (a minnow)");
                }
                kinds[static_cast<std::size_t>(x) * height + y] = kind;
            }
        }
        py::gil_scoped_release unlocked;
        std::lock_guard lock(mutex_);
        if (seed.has_value()) {
            sea_->Seed(static_cast<std::uint32_t>(*seed));
            sea_->ScatterFish();
        }
        sea_->Place(kinds.data());
        Recount();
    }

    // `generations` generations at `parts` parts of ten thousand; the row
    // the table holds after the last: generation, sharks, minnows, changed.
    // The generations are made in stretches of about GenerationStretchCells
    // cells; between stretches Python's signal handlers run, so that Ctrl+C
    // stops a long step with the sea at the last whole generation made.
    py::tuple Step(std::int64_t parts, std::int64_t generations) {
        if (parts <= 0 || parts > ChanceParts) {
            throw py::value_error("the chance is outside 0 to 10 tenths");
        }
        CheckRange("generations", generations, 0, 2147483647, "a step makes 0 generations or more");
        const BirthChance chance{static_cast<std::int32_t>(parts)};
        const std::int64_t cells = static_cast<std::int64_t>(Width()) * Height();
        const std::int64_t stretch = std::max<std::int64_t>(1, GenerationStretchCells / cells);
        Tally after;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            for (std::int64_t done = 0; done < generations;) {
                const std::int64_t end = std::min(generations, done + stretch);
                for (; done < end; ++done) {
                    const GenerationChange change = sea_->Compute(chance);
                    sea_->Advance();
                    tally_.sharks += change.sharks;
                    tally_.minnows += change.minnows;
                    tally_.changed = change.changedCells;
                    ++tally_.generation;
                }
                if (done < generations) {
                    py::gil_scoped_acquire locked;
                    if (PyErr_CheckSignals() != 0) {
                        throw py::error_already_set();
                    }
                }
            }
            after = tally_;
        }
        return RowOf(after);
    }

    // The tallies are read under the sea's lock: another thread may be
    // stepping it.
    py::tuple Row() { return RowOf(Now()); }

    py::tuple Counts() {
        const Tally now = Now();
        return py::make_tuple(now.sharks, now.minnows);
    }

    // The cells read from the planes straight into a new array, row by row
    // from the top: row y of column x is bit y % 64 of the column's word
    // y / 64, and a row's words lie side by side.
    py::array_t<std::uint8_t> Cells() {
        const std::int32_t width = Width();
        const std::int32_t height = Height();
        py::array_t<std::uint8_t> cells({height, width});
        std::uint8_t* to = cells.mutable_data();
        {
            // The new array is no one else's yet: it is filled without the
            // global lock.
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            const std::uint64_t* sharks = sea_->Sharks();
            const std::uint64_t* minnows = sea_->Minnows();
            for (std::int32_t y = 0; y < height; ++y) {
                const std::size_t word = static_cast<std::size_t>(y / 64) * width;
                const int bit = y % 64;
                std::uint8_t* row = to + static_cast<std::size_t>(y) * width;
                for (std::int32_t x = 0; x < width; ++x) {
                    const auto shark = static_cast<std::uint8_t>((sharks[word + x] >> bit) & 1);
                    const auto minnow = static_cast<std::uint8_t>((minnows[word + x] >> bit) & 1);
                    row[x] = static_cast<std::uint8_t>(shark * Shark + minnow * Minnow);
                }
            }
        }
        return cells;
    }

    // The measures of the sea's patterns as it is now, by the names of the
    // columns of quorrin-batch --spatial, with the clusters' sizes besides.
    py::dict Patterns() {
        SeaPatterns patterns;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            std::lock_guard planner(PlannerMutex());
            if (meter_ == nullptr) {
                meter_ = std::make_unique<PatternMeter>();
            }
            const SeaPlanes planes{sea_->Width(), sea_->Height(), sea_->WordRows(), sea_->Sharks(),
                                   sea_->Minnows()};
            patterns = meter_->Measure(planes);
        }
        py::dict measures;
        const std::pair<const char*, const SpeciesPatterns*> species[] = {
            {"sharks", &patterns.sharks}, {"minnows", &patterns.minnows}};
        for (const auto& [name, of] : species) {
            const std::string prefix = std::string(name) + "_";
            const ClusterCensus& clusters = of->clusters;
            measures[py::str(prefix + "clusters")] = clusters.clusters;
            measures[py::str(prefix + "largest")] = clusters.largest;
            measures[py::str(prefix + "mean_cluster")] = clusters.meanCluster;
            measures[py::str(prefix + "spans")] = clusters.spans ? 1 : 0;
            measures[py::str(prefix + "moran")] = of->moran;
            measures[py::str(prefix + "correlation_length")] = of->correlationLength;
        }
        measures["fronts"] = patterns.fronts;
        for (const auto& [name, of] : species) {
            measures[py::str(std::string(name) + "_cluster_sizes")] = of->clusters.sizeBins;
        }
        return measures;
    }

    void SetThreads(std::int64_t threads) {
        CheckRange("threads", threads, 1, 1024, "a sea is worked on by 1 to 1024 threads");
        py::gil_scoped_release unlocked;
        std::lock_guard lock(mutex_);
        sea_->SetThreads(static_cast<std::int32_t>(threads));
    }

private:
    // What the table's row holds.
    struct Tally {
        std::int64_t generation = 0;
        std::int64_t sharks = 0;
        std::int64_t minnows = 0;
        std::int64_t changed = 0;
    };

    static py::tuple RowOf(const Tally& tally) {
        return py::make_tuple(tally.generation, tally.sharks, tally.minnows, tally.changed);
    }

    Tally Now() {
        py::gil_scoped_release unlocked;
        std::lock_guard lock(mutex_);
        return tally_;
    }

    // The tallies start at the census of a filled or placed sea, and the
    // generation count at 0, as a run of the tool starts.
    void Recount() {
        const PlaneCensus census = sea_->Count();
        tally_ = {0, census.sharks, census.minnows, 0};
    }

    std::unique_ptr<PlaneSea> sea_;
    // The measures' working memory and plans, made at the first measure and
    // kept for the next.
    std::unique_ptr<PatternMeter> meter_;
    std::mutex mutex_;
    Tally tally_;
};

} // namespace

PYBIND11_MODULE(_sea, module) {
    module.doc() = "The engine's sea, under quorrin.Sea.";
    module.attr("CHANCE_PARTS") = ChanceParts;
    py::class_<PythonSea>(module, "Sea")
        .def(py::init<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(), py::arg("width"),
             py::arg("height"), py::arg("minnows_to_live"), py::arg("sharks_to_eat"))
        .def_property_readonly("width", &PythonSea::Width, "The sea's width in cells.")
        .def_property_readonly("height", &PythonSea::Height, "The sea's height in cells.")
        .def_property_readonly("minnows_to_live", &PythonSea::MinnowsToLive,
                               "A shark with fewer minnows around it starves.")
        .def_property_readonly("sharks_to_eat", &PythonSea::SharksToEat,
                               "A minnow with this many sharks or more around it is eaten.")
        .def("_fill", &PythonSea::Fill, py::arg("kind"), py::arg("seed"))
        .def("_place", &PythonSea::Place, py::arg("cells"), py::arg("seed"))
        .def("_step", &PythonSea::Step, py::arg("parts"), py::arg("generations"))
        .def("_row", &PythonSea::Row)
        .def_property_readonly("counts", &PythonSea::Counts,
                               "(sharks, minnows): the running tallies, as the table has them.")
        .def_property_readonly("cells", &PythonSea::Cells,
                               "The cells as a new NumPy array of shape (height, width), row by "
                               "row from the top: 0 water, 1 shark, 2 minnow.")
        .def("patterns", &PythonSea::Patterns,
             "The measures of the sea's patterns as it is now, a dict by the names of the "
             "columns that quorrin-batch --spatial writes: for the sharks and then the "
             "minnows their clusters (eight-connected across the edges), the cells of the "
             "largest, the mean size of a fish's cluster, spans (1 when a cluster wraps "
             "round the sea), Moran's I over the eight neighbours and the correlation "
             "length (NaN where the tool writes nothing); then fronts, the pairs of "
             "neighbours of which one is a shark and the other a minnow; and, as "
             "quorrin-batch --clusters counts them, sharks_cluster_sizes and "
             "minnows_cluster_sizes: the clusters of 1, 2-3, 4-7, ... cells, up to the "
             "largest's. Made without Python's global lock; the measures of all seas take "
             "turns.")
        .def("set_threads", &PythonSea::SetThreads, py::arg("threads"),
             "Works each generation of this sea on `threads` threads (1 to 1024; a sea "
             "of fewer bands of 128 columns uses as many as it has). The generations are "
             "the same for any number.");
}
