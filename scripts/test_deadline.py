"""Deadlines of the Python tests' waits, as the C++ tests' testing/deadline.h
gives them: each wait is for an event, and its deadline only stops a test
whose event never comes. The base lengths hold on a machine with every core
busy; TOLVA_TEST_TIME_SCALE (a positive number, default 1) stretches them all.
Tests import it with this folder on sys.path."""
import os
import time


def time_scale():
    try:
        value = float(os.environ.get("TOLVA_TEST_TIME_SCALE", ""))
    except ValueError:
        return 1.0
    return value if value > 0 else 1.0


def scaled(seconds):
    """The base length in seconds, stretched by the knob."""
    return seconds * time_scale()


def wait_for(predicate, limit, poll=0.1):
    """Polls `predicate` until it returns a true value or the scaled limit
    passes; its last value."""
    deadline = time.monotonic() + scaled(limit)
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(poll)
