#pragma once
// Cases that run ours and its peer in turns and report the medians.
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

inline double BenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs work once: its time in ms, or -1 when it returned false.
template <class Work>
double TimedMs(Work work)
{
    QElapsedTimer clock;
    clock.start();
    return work() ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// Runs first and second in turns, rounds times, adding their times (ms) to
// firstMs and secondMs; false as soon as one of them returns false.
template <class First, class Second>
bool RunInTurns(int rounds, First first, Second second, std::vector<double> &firstMs, std::vector<double> &secondMs)
{
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (!first())
            return false;
        firstMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (!second())
            return false;
        secondMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return true;
}
