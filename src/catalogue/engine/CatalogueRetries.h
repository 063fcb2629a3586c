#pragma once

// Retry counts and pauses of the catalogue access; tests shorten them.
struct CatalogueRetries {
    // A retried statement: tries and the pause after each failure.
    int maxTries = 40;
    int retryPauseMs = 100;
    // Failures after which a success is worth a trace line.
    int quietFailures = 10;
    // Waiting for the statement of another thread: passes of pollsPerPass
    // polls, pollMs apart; a warning after the last pass.
    int waitPasses = 2000;
    int waitPollsPerPass = 20;
    int waitPollMs = 5;
    // Locating and looking up records in a fetched dataset.
    int locateTries = 10;
    int locatePauseMs = 50;
    int lookupTries = 100;
    int lookupErrorPauseMs = 200;
    int lookupNotFoundPauseMs = 50;
};
CatalogueRetries &CatalogueRetrySettings();
// The pause before the next try; the trace lines a burst holds are
// written first, so that they do not wait through it.
void CatalogueRetryPause(int ms);
