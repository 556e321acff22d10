package com.velmora.tessara.kdmreplica;

import java.util.List;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.function.Supplier;

/**
 * The read-write lock of a lock domain ({@link Locks}), refusing the thread of a running progress
 * handler or of a diff's native consumer ({@link Diff}). A document read or write holds its
 * replica's lock while it calls the handler of its thread ({@link Progress}); a call from that
 * handler into the same replica would otherwise either wait forever for itself (a write lock
 * wanted while the thread holds the read lock) or change the replica under the document operation
 * (any lock the thread already holds is granted again).
 * So while a handler runs, its thread is refused any lock of a domain it already holds, read or
 * write, with an exception naming the domain; other threads wait for the lock as usual. Outside
 * handlers the lock behaves as a {@link ReentrantReadWriteLock} (a thread holding the write lock
 * may also take the read lock).
 *
 * <p>The lock of a replica also delivers the replica's change events ({@link Changes}): when a
 * thread releases its outermost hold of the write lock, the events its write recorded go to the
 * listeners, on that thread, after the release. While they do, that thread is refused the write
 * lock of that replica.
 */
final class DomainLock extends ReentrantReadWriteLock {
    private static final long serialVersionUID = 1L;

    private final transient Supplier<String> owner;
    /** The change listeners of the replica whose lock this is; null for {@link Locks#FREE}. */
    private final transient Changes changes;
    private final ReadLock reader = new ReadLock(this) {
        private static final long serialVersionUID = 1L;

        @Override
        public void lock() {
            refuseHandler();
            super.lock();
        }
    };
    private final WriteLock writer = new WriteLock(this) {
        private static final long serialVersionUID = 1L;

        @Override
        public void lock() {
            refuseHandler();
            if (changes != null && changes.refuses()) {
                throw new IllegalStateException(owner.get() + " cannot be changed by its own change listener");
            }
            super.lock();
        }

        @Override
        public void unlock() {
            List<ChangeEvent> due = changes == null ? null : changes.due(DomainLock.this);
            super.unlock();
            if (due != null) {
                changes.deliver(due);
            }
        }
    };

    /** A lock whose refusals name its domain as {@code owner} gives it ("the objects of no replica"). */
    DomainLock(Supplier<String> owner) {
        this(owner, null);
    }

    /** The lock of a replica ("replica 'plant'"), delivering the events recorded in {@code changes}. */
    DomainLock(Supplier<String> owner, Changes changes) {
        this.owner = owner;
        this.changes = changes;
    }

    @Override
    public ReadLock readLock() {
        return reader;
    }

    @Override
    public WriteLock writeLock() {
        return writer;
    }

    private void refuseHandler() {
        String busy = Progress.busy();
        if (busy != null && (isWriteLockedByCurrentThread() || getReadHoldCount() > 0)) {
            throw new IllegalStateException(owner.get() + " is busy " + busy);
        }
    }
}
