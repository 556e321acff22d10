package com.velmora.tessara.kdmreplica;

import java.util.function.Supplier;

/**
 * How the file helpers use threads of their own, and how often progress is reported: one
 * immutable record, taken by an operation when it starts ({@link #current()}) and handed to the
 * threads it starts. A file read may be read ahead on a thread ({@link ReadAhead}) or read in two
 * parts at once ({@link SplitRead}); a file write may be written in two parts at once. None of
 * them is used on a machine of one processor, nor when the feature "parallelFiles" is off.
 *
 * @param parallel whether file work may use threads of its own (the feature "parallelFiles")
 * @param readAheadMinimum the smallest file, in bytes, read ahead: {@link #READ_AHEAD_MINIMUM}
 * @param splitReadMinimum the smallest file, in bytes, read in two parts: {@link #SPLIT_READ_MINIMUM}
 * @param splitReadMiddle where a file read in two parts is split, as a share of it: {@link #SPLIT_READ_MIDDLE}
 * @param splitWriteMinimum the fewest instances written in two parts: {@link #SPLIT_WRITE_MINIMUM}
 * @param progressInterval the least time between two progress reports, in nanoseconds: 100 ms
 * @param joined runs whenever the two parts of a read or a write were joined (nothing by default)
 */
record Tuning(boolean parallel, long readAheadMinimum, long splitReadMinimum, double splitReadMiddle,
        long splitWriteMinimum, long progressInterval, Runnable joined) {
    /**
     * The smallest file read ahead. Below it, starting a thread costs more than it saves (a read
     * of the 2 KB sample took 0.49 ms read ahead, 0.14 ms without).
     */
    static final long READ_AHEAD_MINIMUM = 1 << 20;
    /** The smallest file read in two parts. */
    static final long SPLIT_READ_MINIMUM = 1 << 20;
    /**
     * Where a file read in two parts is split. A little before the middle: the first part also
     * files its identifiers before the parts join (a million rows with identifiers read their two
     * parts in about the same time).
     */
    static final double SPLIT_READ_MIDDLE = 0.48;
    /** The fewest instances a file is written with in two parts. */
    static final long SPLIT_WRITE_MINIMUM = 1 << 15;

    /** The defaults. */
    static final Tuning DEFAULT = new Tuning(true, READ_AHEAD_MINIMUM, SPLIT_READ_MINIMUM, SPLIT_READ_MIDDLE,
            SPLIT_WRITE_MINIMUM, 100_000_000L, () -> { });

    /** The tuning {@link #use} set on a thread for the operations it runs. */
    private static final ThreadLocal<Tuning> USED = new ThreadLocal<>();

    /**
     * The tuning of an operation the calling thread starts now: the defaults, or the one
     * {@link #use} set, without threads of its own when the feature "parallelFiles" is off.
     */
    static Tuning current() {
        Tuning t = USED.get();
        if (t == null) {
            t = DEFAULT;
        }
        return t.parallel && !Replica.getFeature("parallelFiles") ? t.withParallel(false) : t;
    }

    /** Restores the tuning in use before {@link #use}. */
    interface Scope extends AutoCloseable {
        @Override
        void close();
    }

    /** Runs the calling thread's operations with {@code t} until the scope is closed. */
    static Scope use(Tuning t) {
        Tuning before = USED.get();
        USED.set(t);
        return () -> {
            if (before == null) {
                USED.remove();
            } else {
                USED.set(before);
            }
        };
    }

    /** Runs {@code work}, whose operations take {@code t} as their tuning. */
    static void run(Tuning t, Runnable work) {
        call(t, () -> {
            work.run();
            return null;
        });
    }

    /** Runs {@code work}, whose operations take {@code t} as their tuning, and returns its result. */
    static <T> T call(Tuning t, Supplier<T> work) {
        Scope s = use(t);
        try {
            return work.get();
        } finally {
            s.close();
        }
    }

    Tuning withParallel(boolean on) {
        return new Tuning(on, readAheadMinimum, splitReadMinimum, splitReadMiddle, splitWriteMinimum,
                progressInterval, joined);
    }

    Tuning withReadAhead(long minimum) {
        return new Tuning(parallel, minimum, splitReadMinimum, splitReadMiddle, splitWriteMinimum, progressInterval,
                joined);
    }

    Tuning withSplitRead(long minimum, double middle) {
        return new Tuning(parallel, readAheadMinimum, minimum, middle, splitWriteMinimum, progressInterval, joined);
    }

    Tuning withSplitWrite(long minimum) {
        return new Tuning(parallel, readAheadMinimum, splitReadMinimum, splitReadMiddle, minimum, progressInterval,
                joined);
    }

    Tuning withProgressInterval(long nanoseconds) {
        return new Tuning(parallel, readAheadMinimum, splitReadMinimum, splitReadMiddle, splitWriteMinimum,
                nanoseconds, joined);
    }

    Tuning onJoined(Runnable run) {
        return new Tuning(parallel, readAheadMinimum, splitReadMinimum, splitReadMiddle, splitWriteMinimum,
                progressInterval, run);
    }

    /** Whether a file of {@code size} bytes is read ahead on a thread of its own. */
    boolean readsAhead(long size) {
        return threads() && size >= readAheadMinimum;
    }

    /** Whether a file of {@code size} bytes is read in two parts at once. */
    boolean splitsRead(long size) {
        return threads() && size >= splitReadMinimum;
    }

    /** Whether a file of {@code instances} instances is written in two parts at once (never one instance). */
    boolean splitsWrite(long instances) {
        return threads() && instances >= Math.max(2, splitWriteMinimum);
    }

    private boolean threads() {
        return parallel && Runtime.getRuntime().availableProcessors() > 1;
    }
}
