package com.velmora.tessara.kdmreplica;

import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;

/**
 * Progress of the calling thread's long operations, and their stop. A listener set on a thread
 * hears the work done and the total (bytes or characters read, instances or classes written) of
 * each XML, XSD and binary read and write and each populate that thread runs: at most about ten
 * times a second, and once at the end with the total. Figures grow, never shrink. A listener
 * answering false stops the operation, which then fails with {@link Stopped}: a stopped read or
 * populate leaves the replica as it was, a stopped file write leaves no file (and the file that
 * was there before, if any, as it was).
 *
 * <p>A listener runs while its operation holds the lock of the replica it reads or writes: a call
 * from the listener into that replica, reading or writing, fails at once with an
 * {@link IllegalStateException} saying the replica is busy ({@link DomainLock}); only the few
 * getters that read one field without the lock (the replica's name, schema location and model
 * set) still answer. Other replicas, and other threads, are not affected.
 */
public final class Progress {
    /** Hears an operation's progress; answers false to stop it. */
    public interface Listener {
        boolean progress(long done, long total);
    }

    /** The failure of an operation that the listener stopped. */
    public static final class Stopped extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Stopped(long done, long total) {
            super("stopped by the progress handler at " + done + " of " + total);
        }
    }

    private static final ThreadLocal<Listener> LISTENER = new ThreadLocal<>();

    /** Listener calls running now, in all threads: when 0, no thread needs to look at its own. */
    private static final AtomicInteger HANDLING = new AtomicInteger();
    /**
     * Inside a handler, what its replicas are busy with, as the refusal of a lock says it
     * ({@link DomainLock}); null outside handlers.
     */
    private static final ThreadLocal<String> IN_LISTENER = new ThreadLocal<>();
    /** What a document operation's replica is busy with while its listener runs. */
    static final String DOCUMENT = "reading or writing a document and cannot be used from its progress handler";

    /** Reports nothing: the tracker of a thread without a listener. */
    private static final Tracker NONE = new Tracker(null, 0, 0);

    private Progress() {
    }

    /** Sets the calling thread's listener (null removes it). */
    public static void setListener(Listener listener) {
        if (listener == null) {
            LISTENER.remove();
        } else {
            LISTENER.set(listener);
        }
    }

    /** The calling thread's listener, or null. */
    public static Listener getListener() {
        return LISTENER.get();
    }

    /**
     * Sets the calling thread's listener to a native function {@code function(done, total,
     * context)} (0 removes the listener), for the native bridge.
     */
    public static void setNative(long function, long context) {
        setListener(function == 0 ? null : (done, total) -> callNative(function, context, done, total));
    }

    /** Calls the native function; registered by the native bridge when it starts. */
    private static native boolean callNative(long function, long context, long done, long total);

    /** What the replicas held by the calling thread's running handler are busy with, or null outside handlers. */
    static String busy() {
        return HANDLING.get() > 0 ? IN_LISTENER.get() : null;
    }

    /**
     * Runs a handler's call with the calling thread marked as inside its handler, so that the
     * replica locks the thread holds refuse it ({@link DomainLock}) instead of waiting for
     * themselves, saying they are {@code busy} ("reading or writing a document and cannot be used
     * from its progress handler"); answers the handler's answer.
     */
    static boolean asHandler(String busy, BooleanSupplier call) {
        String outer = IN_LISTENER.get();
        HANDLING.incrementAndGet();
        IN_LISTENER.set(busy);
        try {
            return call.getAsBoolean();
        } finally {
            if (outer == null) {
                IN_LISTENER.remove();
            } else {
                IN_LISTENER.set(outer);
            }
            HANDLING.decrementAndGet();
        }
    }

    /** A tracker for an operation of the calling thread whose work totals {@code total}. */
    static Tracker start(long total) {
        Listener l = LISTENER.get();
        return l == null ? NONE : new Tracker(l, Math.max(0, total), Tuning.current().progressInterval());
    }

    /** One operation's reports. */
    static final class Tracker {
        private final Listener listener;
        private final long total;
        /** Least time between two reports, in nanoseconds ({@link Tuning#progressInterval}). */
        private final long interval;
        private long reported = -1;
        private long last = System.nanoTime();

        private Tracker(Listener listener, long total, long interval) {
            this.listener = listener;
            this.total = total;
            this.interval = interval;
        }

        /** The work done so far: reported when the last report is old enough. */
        void at(long done) {
            if (listener != null && Math.min(done, total) > reported && System.nanoTime() - last >= interval) {
                report(Math.min(done, total));
            }
        }

        /** The operation's work is done: the last report, with the total. */
        void end() {
            if (listener != null && reported != total) {
                report(total);
            }
        }

        private void report(long done) {
            last = System.nanoTime();
            reported = done;
            if (!asHandler(DOCUMENT, () -> listener.progress(done, total))) {
                throw new Stopped(done, total);
            }
        }
    }
}
