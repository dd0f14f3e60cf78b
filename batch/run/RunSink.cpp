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
