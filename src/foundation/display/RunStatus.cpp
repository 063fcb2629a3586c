/*
 * Maps a run status to a picture and a hint through two switches over the same codes, so a new
 * status needs a case in both; without one it gets image 11 and an empty hint.
 */
#include "foundation/display/RunStatus.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/CommonStrings.h"

int GetImageForStatus(int status)
{
    switch (status) {
    case rsCreated: return 4;
    case rsErrors: return 5;
    case rsWarnings: return 28;
    case rsNothingCreated: return 7;
    case rsCancelled: return 8;
    default: return 11;
    }
}

QString GetHintForStatus(int status)
{
    switch (status) {
    case rsCreated: return HintCreated_st;
    case rsErrors: return HintErrors_st;
    case rsWarnings: return HintWarnings_st;
    case rsNothingCreated: return HintNothingCreated_st;
    case rsCancelled: return HintCancelled_st;
    default: return {};
    }
}
