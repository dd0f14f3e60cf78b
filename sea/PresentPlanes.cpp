#include "sea/PlaneSea.h"
#include "sea/PlaneSeaInternal.h"
#include "sea/SeaPatterns.h"

// Apart from the measures, which read any planes and need nothing else of
// the simulation.
SeaPlanes PresentPlanes() {
    return {PlaneSeaWidth(), PlaneSeaHeight(), PlaneWordRows(), PresentSharks(), PresentMinnows()};
}
