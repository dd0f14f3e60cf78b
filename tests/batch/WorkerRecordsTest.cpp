// The records a worker sends the parent: written to a socket as the worker
// writes them, read back as the parent reads them, in pieces of any size.
#include "batch/workers/WorkerRecords.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Builds the same end for the same arguments, so a test can make the expected value afresh instead
// of keeping the one it sent. The numbers set here differ from one another, so two fields swapped
// on the way would show.
RunEnd End(std::int64_t seed, bool withSea) {
    RunEnd end{};
    end.chance = 7;
    end.seed = seed;
    end.generationsRun = 12;
    end.reason = StopReason::Still;
    end.firstNoSharks = -1;
    end.firstNoMinnows = 3;
    end.sharksMin = 1;
    end.sharksMean = 2.5;
    end.sharksMax = 4;
    end.minnowsMin = 5;
    end.minnowsMean = 6.25;
    end.minnowsMax = 8;
    end.setting = {50, 200, 2, 4}; // a sea of another size and rule
    end.hasFinalSea = withSea;
    if (withSea) {
        // The cells must number height times width of the setting above, 10000 here. They cycle
        // through 0, 1 and 2, so a lost or shifted byte changes the sea.
        end.finalSea.resize(50 * 200);
        for (std::size_t i = 0; i < end.finalSea.size(); ++i) {
            end.finalSea[i] = static_cast<std::uint8_t>(i % 3);
        }
        // And its patterns at two generations, with three bins of sizes.
        end.patternRows = 2;
        end.sizeBins = 3;
        // Rows for generations 0 and 10, with NaN in some of the measures, so that its passage is
        // tested too.
        end.patterns = {{0, {4, 9, 5.5, 1, 0.25, 1.5}, {2, 3, 2.5, 0, -0.5, NAN}, 17},
                        {10, {1, 40, 40.0, 1, 0.75, 3.25}, {0, 0, 0, 0, NAN, NAN}, 0}};
        // Twelve counts: two rows of patterns, by two species, by three bins. Squares from 0 to
        // 121 make each count different, so their order is tested as well.
        for (std::int64_t bin = 0; bin < 12; ++bin) {
            end.clusterBins.push_back(bin * bin);
        }
    }
    return end;
}

// Every field of a run's end but its sea, to be compared.
auto Fields(const RunEnd& end) {
    // The patterns are left out along with the sea: they may hold NaN, which is not equal even to
    // itself, so a plain comparison would fail on a faithful copy. PatternFields compares them
    // instead.
    return std::tuple(end.chance, end.seed, end.generationsRun, end.reason, end.firstNoSharks,
                      end.firstNoMinnows, end.sharksMin, end.sharksMean, end.sharksMax,
                      end.minnowsMin, end.minnowsMean, end.minnowsMax, end.setting,
                      end.hasFinalSea);
}

// Every field of a row of patterns, the numbers that are not whole by
// their bits (NaN among them).
auto PatternFields(const PatternRow& row) {
    const auto species = [](const SpeciesPatternRow& s) {
        // The bits of a double compare equal for the same NaN, and they also tell apart values
        // that a tolerance would let pass.
        return std::tuple(s.clusters, s.largest, std::bit_cast<std::uint64_t>(s.meanCluster),
                          s.spans, std::bit_cast<std::uint64_t>(s.moran),
                          std::bit_cast<std::uint64_t>(s.correlationLength));
    };
    return std::tuple(row.generation, species(row.sharks), species(row.minnows), row.fronts);
}

// What the worker sends for two runs: one that keeps its sea, one that does not.
std::string Sent() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string bytes;
    // The reader has to run beside the writer: a socket holds a limited number of bytes, and a
    // write to a full one blocks until somebody reads. Until the join, bytes belongs to this
    // thread alone.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    });
    {
        RecordWriter writer(fds[1]);
        for (std::int32_t g = 0; g < 3; ++g) {
            // Generation 0 has nothing changed and the later ones 9, so the third row is {7, 99,
            // 2, 102, 202, 9}, which the test below looks for.
            writer.Put(TableRow{7, 99, g, 100 + g, 200 + g, g == 0 ? 0 : 9});
        }
        writer.Put(End(99, true));
        writer.Put(TableRow{7, -1, 0, 1, 2, 0});
        writer.Put(End(-1, false));
        // Whatever the writer still holds must go out while the descriptor is open.
        writer.Flush();
    }
    // Closing the writing end makes the reader's read return 0 and its loop end. Joining before
    // this would wait forever.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    return bytes;
}

TEST(WorkerRecordsTest, RecordsComeBackWholeHoweverTheBytesArrive) {
    const std::string sent = Sent();
    // One byte at a time splits every record at every place, 7 cuts at shifting places, 4096 is
    // the size of the buffers above, and the last hands over everything in one call.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, sent.size()}) {
        SCOPED_TRACE(piece);
        std::vector<TableRow> rows;
        std::vector<RunEnd> ends;
        std::string unread;
        for (std::size_t at = 0; at < sent.size(); at += piece) {
            unread += sent.substr(at, piece);
            // TakeRecords takes the whole records off the front of unread and leaves a part of one
            // there, to be completed by the next piece. So unread must be kept from one call to
            // the next.
            TakeRecords(
                unread, [&](const TableRow& row) { rows.push_back(row); },
                [&](const RunEnd& end) { ends.push_back(end); });
        }
        EXPECT_EQ(unread, "") << "nothing left over";
        // An assertion, not an expectation: the lines below index into rows, and going on with
        // fewer would read past the end.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2].seed, 99);
        EXPECT_EQ(rows[2].generation, 2);
        EXPECT_EQ(rows[2].sharks, 102);
        EXPECT_EQ(rows[2].minnows, 202);
        EXPECT_EQ(rows[2].changed, 9);
        EXPECT_EQ(rows[3].seed, -1);
        ASSERT_EQ(ends.size(), 2u);
        const RunEnd kept = End(99, true);
        EXPECT_TRUE(Fields(ends[0]) == Fields(kept)) << "the end";
        EXPECT_EQ(ends[0].finalSea, kept.finalSea) << "its sea";
        ASSERT_EQ(ends[0].patterns.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(PatternFields(ends[0].patterns[i]) == PatternFields(kept.patterns[i]))
                << "its patterns";
        }
        EXPECT_EQ(ends[0].clusterBins, kept.clusterBins);
        EXPECT_TRUE(ends[1].patterns.empty());
        EXPECT_TRUE(ends[1].clusterBins.empty());
        const RunEnd bare = End(-1, false);
        EXPECT_TRUE(Fields(ends[1]) == Fields(bare));
        EXPECT_FALSE(ends[1].hasFinalSea);
        EXPECT_TRUE(ends[1].finalSea.empty());
    }
    // Without a sea the end is only its first bytes; with one, its size and
    // its cells follow, and then its patterns.
    EXPECT_EQ(sent.size(), 4 * (1 + sizeof(TableRow)) + 2 + 2 * sizeof(RunOutcome) +
                               sizeof(std::uint64_t) + 50 * 200 + 2 * sizeof(PatternRow) +
                               12 * sizeof(std::int64_t));
}

TEST(WorkerRecordsTest, TextsAndCountsOfRowsComeBackWholeHoweverTheBytesArrive) {
    // Texts of two outputs, one longer than a record takes (so sent in
    // two), between rows and counts of rows made.
    const std::string table(MostTextBytes + 5, 'a');
    const std::string summary = "7,99,12,still,,3,1,2.500,4,5,6.250,8\n";
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string sent;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
            sent.append(buffer, static_cast<std::size_t>(got));
        }
    });
    {
        RecordWriter writer(fds[1]);
        writer.PutText(0, table.data(), 3);
        // 1024 rows up to generation 1023 are generations 0 to 1023; the 3 rows sent later lead on
        // to 1026.
        writer.PutRowsMade(1024, 1023);
        writer.Put(TableRow{7, 99, 0, 1, 2, 0});
        // Three bytes of the table have gone already, which leaves MostTextBytes + 2: one full
        // record and one of two bytes.
        writer.PutText(0, table.data() + 3, table.size() - 3);
        writer.PutText(1, summary.data(), 0); // nothing to send
        writer.PutText(1, summary.data(), summary.size());
        writer.PutRowsMade(3, 1026);
        writer.Put(End(99, false));
        writer.Flush();
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);

    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}, sent.size()}) {
        SCOPED_TRACE(piece);
        std::string texts[2];
        std::vector<std::string> order;
        std::string unread;
        for (std::size_t at = 0; at < sent.size(); at += piece) {
            unread += sent.substr(at, piece);
            TakeRecords(
                unread, [&](const TableRow&) { order.push_back("row"); },
                [&](const RunEnd&) { order.push_back("end"); }, {},
                [&](std::uint32_t output, const char* bytes, std::size_t size) {
                    // Guards the index into texts. Inside a lambda a failed assertion leaves just
                    // the lambda, not the test.
                    ASSERT_LT(output, 2u);
                    EXPECT_LE(size, MostTextBytes);
                    texts[output].append(bytes, size);
                    // Texts of one output in a row are noted once, so the order does not depend on
                    // how many records a long text was split into.
                    if (order.empty() || order.back() != "text " + std::to_string(output)) {
                        order.push_back("text " + std::to_string(output));
                    }
                },
                [&](std::int32_t rows, std::int32_t generation) {
                    order.push_back(std::to_string(rows) + " rows to " +
                                    std::to_string(generation));
                });
        }
        EXPECT_EQ(unread, "");
        EXPECT_EQ(texts[0], table);
        EXPECT_EQ(texts[1], summary);
        // The second "text 0" stands for the two records of the table's rest. Rows, texts and
        // counts must come back in the order they were put, across kinds as well as within one.
        EXPECT_EQ(order, (std::vector<std::string>{"text 0", "1024 rows to 1023", "row", "text 0",
                                                   "text 1", "3 rows to 1026", "end"}));
    }

    // A text that was not asked for is a fault.
    std::string unasked = sent;
    // Called without a handler for texts, and the first record sent is a text. It works on a copy,
    // as TakeRecords changes the string it is given.
    EXPECT_THROW(TakeRecords(
                     unasked, [](const TableRow&) {}, [](const RunEnd&) {}),
                 std::runtime_error);
}

TEST(WorkerRecordsTest, BytesThatAreNoRecordAreAFault) {
    // Five bytes are fewer than a row's record takes, yet they must be refused at once because no
    // record starts with X, not kept as the beginning of one.
    std::string bytes = "X1234";
    EXPECT_THROW(TakeRecords(
                     bytes, [](const TableRow&) {}, [](const RunEnd&) {}),
                 std::runtime_error);
}

} // namespace
