package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.function.Predicate;

/**
 * The change listeners of one replica, and the events of the write running on it.
 *
 * <p>A write records its events here while it holds the replica's write lock, only when the
 * replica has listeners; the lock delivers them on the same thread when its outermost hold is
 * released ({@link DomainLock}), so listeners run outside the lock, in the order of the changes,
 * and see each change complete. While a thread delivers a replica's events, the replica's write
 * lock refuses that thread: a listener cannot change the replica it listens to (it would recurse,
 * or break the order of the events), but it may read it.
 *
 * <p>A replica nobody listens to pays one read of {@link #listeners} per change.
 */
final class Changes {
    /** The listeners, in the order they were added; null when there are none. */
    volatile ChangeListener[] listeners;
    /** The events of the write holding the replica's write lock (guarded by that lock), or null. */
    private List<ChangeEvent> pending;
    /** The native handler set through the proxy API, or null (guarded by this). */
    private NativeChangeListener handler;
    /** Deliveries of this replica's events running now, in all threads. */
    private final AtomicInteger delivering = new AtomicInteger();
    private final Replica replica;

    /** The replicas whose events the calling thread is delivering, innermost first. */
    private static final ThreadLocal<Delivery> CURRENT = new ThreadLocal<>();

    private static final class Delivery {
        final Changes changes;
        final Delivery outer;

        Delivery(Changes changes, Delivery outer) {
            this.changes = changes;
            this.outer = outer;
        }
    }

    Changes(Replica replica) {
        this.replica = replica;
    }

    // ---------------------------------------------------------------- recording (caller holds the write lock)

    private static boolean heard(Replica r) {
        return r != null && r.changes.listeners != null;
    }

    private void record(ChangeEvent.Kind kind, Instance[] instances, String[] attributes) {
        if (pending == null) {
            pending = new ArrayList<>(2);
        }
        pending.add(new ChangeEvent(kind, replica, instances, attributes));
    }

    /** An instance of {@code r} (null: a model of no replica) was created. */
    static void created(Replica r, Instance x) {
        if (heard(r)) {
            r.changes.record(ChangeEvent.Kind.CREATED, new Instance[] {x}, null);
        }
    }

    /** A batch created the rows {@code xs} (the caller's array is copied). */
    static void rowsCreated(Replica r, Instance[] xs) {
        if (heard(r) && xs.length > 0) {
            r.changes.record(ChangeEvent.Kind.CREATED, xs.clone(), null);
        }
    }

    static void valueChanged(Replica r, Instance x, String attribute) {
        if (heard(r)) {
            r.changes.record(ChangeEvent.Kind.VALUE_CHANGED, new Instance[] {x}, new String[] {attribute});
        }
    }

    /** A batch set {@code attributes} of the rows {@code xs} (the caller's own arrays are copied). */
    static void valuesChanged(Replica r, Instance[] xs, String[] attributes) {
        if (heard(r)) {
            r.changes.record(ChangeEvent.Kind.VALUE_CHANGED, xs.clone(), attributes.clone());
        }
    }

    static void identifierChanged(Replica r, Instance x) {
        if (heard(r)) {
            r.changes.record(ChangeEvent.Kind.IDENTIFIER_CHANGED, new Instance[] {x}, null);
        }
    }

    static void removed(Replica r, List<Instance> xs) {
        if (heard(r) && !xs.isEmpty()) {
            r.changes.record(ChangeEvent.Kind.REMOVED, xs.toArray(new Instance[0]), null);
        }
    }

    /** The whole replica changed: a commit, a rollback, a document read. */
    static void replicaChanged(Replica r, ChangeEvent.Kind kind) {
        if (heard(r)) {
            r.changes.record(kind, null, null);
        }
    }

    // ---------------------------------------------------------------- delivery

    /** Whether the calling thread must not take the write lock: it is delivering this replica's events. */
    boolean refuses() {
        if (delivering.get() == 0) {
            return false;
        }
        for (Delivery d = CURRENT.get(); d != null; d = d.outer) {
            if (d.changes == this) {
                return true;
            }
        }
        return false;
    }

    /**
     * The events to deliver once {@code lock} (the replica's, held for writing by the calling
     * thread) is released, when this is its outermost hold; else null.
     */
    List<ChangeEvent> due(ReentrantReadWriteLock lock) {
        if (pending == null || lock.getWriteHoldCount() != 1) {
            return null;
        }
        List<ChangeEvent> due = pending;
        pending = null;
        return due;
    }

    /** Gives each event to each listener, on the calling thread (which holds no lock of the replica). */
    void deliver(List<ChangeEvent> due) {
        Delivery d = new Delivery(this, CURRENT.get());
        CURRENT.set(d);
        delivering.incrementAndGet();
        try {
            for (ChangeEvent e : due) {
                ChangeListener[] now = listeners;
                for (int i = 0; now != null && i < now.length; i++) {
                    try {
                        now[i].changed(e);
                    } catch (RuntimeException | LinkageError | AssertionError x) {
                        report(x);
                    }
                }
            }
        } finally {
            delivering.decrementAndGet();
            if (d.outer == null) {
                CURRENT.remove();
            } else {
                CURRENT.set(d.outer);
            }
        }
    }

    /** A listener's failure goes to the thread's uncaught-exception handler, never to the changing code. */
    private static void report(Throwable x) {
        Thread t = Thread.currentThread();
        try {
            t.getUncaughtExceptionHandler().uncaughtException(t, x);
        } catch (RuntimeException ignored) {
            // a handler that fails itself has nobody left to tell
        }
    }

    // ---------------------------------------------------------------- listeners

    synchronized void add(ChangeListener l) {
        ChangeListener[] now = listeners;
        ChangeListener[] next = now == null ? new ChangeListener[1] : Arrays.copyOf(now, now.length + 1);
        next[next.length - 1] = l;
        listeners = next;
    }

    /** Removes the first listener {@code match} accepts; answers it, or null when none does. */
    synchronized ChangeListener remove(Predicate<ChangeListener> match) {
        ChangeListener[] now = listeners;
        for (int i = 0; now != null && i < now.length; i++) {
            if (match.test(now[i])) {
                ChangeListener[] next = new ChangeListener[now.length - 1];
                System.arraycopy(now, 0, next, 0, i);
                System.arraycopy(now, i + 1, next, i, next.length - i);
                listeners = next.length == 0 ? null : next;
                ChangeListener gone = now[i];
                if (gone == handler) {
                    handler = null;
                }
                return gone;
            }
        }
        return null;
    }

    /** Replaces the native handler set through the proxy API (null removes it); answers the old one. */
    synchronized NativeChangeListener replaceHandler(NativeChangeListener next) {
        NativeChangeListener old = handler;
        if (old != null) {
            remove(l -> l == old);
        }
        if (next != null) {
            add(next);
        }
        handler = next;
        return old;
    }
}
