/*
 * Gives the words for why a run ended and what it came to, and holds back the first runs of a
 * sweep from a sink that already has them.
 */
#include "batch/run/RunSink.h"

const char* StopReasonName(StopReason reason) {
    switch (reason) {
    case StopReason::Limit:
        return "limit";
    case StopReason::Extinct:
        return "extinct";
    case StopReason::Still:
        return "still";
    }
    return "?";
}

const char* RunFateName(RunFate fate) {
    switch (fate) {
    case RunFate::SharksGone:
        return "sharks-gone";
    case RunFate::MinnowsGone:
        return "minnows-gone";
    case RunFate::BothGone:
        return "both-gone";
    case RunFate::Still:
        return "still";
    case RunFate::Coexisting:
        return "coexisting";
    }
    return "?";
}

void FirstRunsSkipped::Row(const TableRow& row) {
    if (skipped_ == 0) {
        sink_.Row(row);
    }
}

void FirstRunsSkipped::RunFinished(const RunEnd& end) {
    if (skipped_ == 0) {
        sink_.RunFinished(end);
    } else {
        // Counted down at a run's end, not at its rows, so the rows of a skipped run are held back
        // together with its end.
        --skipped_;
    }
}
