package com.velmora.tessara.kdmreplica;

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
 */
final class DomainLock extends ReentrantReadWriteLock {
    private static final long serialVersionUID = 1L;

    private final transient Supplier<String> owner;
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
            super.lock();
        }
    };

    /** A lock whose refusals name its domain as {@code owner} gives it ("replica 'plant'"). */
    DomainLock(Supplier<String> owner) {
        this.owner = owner;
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
