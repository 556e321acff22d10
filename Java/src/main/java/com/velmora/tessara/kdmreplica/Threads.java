package com.velmora.tessara.kdmreplica;

/** The helper threads of file reads and writes: started as daemons, and always waited for. */
final class Threads {
    private Threads() {
    }

    /** Starts {@code work} on a daemon thread of that name. */
    static Thread start(String name, Runnable work) {
        Thread t = new Thread(work, name);
        t.setDaemon(true);
        t.start();
        return t;
    }

    /**
     * Waits for {@code t} to end, running {@code waiting} about every 50 ms (it reports progress,
     * and may throw to stop waiting).
     *
     * @throws InterruptedException when the waiting thread is interrupted (its flag is set again)
     */
    static void awaitEnd(Thread t, Runnable waiting) throws InterruptedException {
        try {
            while (t.isAlive()) {
                t.join(50);
                waiting.run();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw e;
        }
    }

    /** Waits for {@code t} to end, however long; an interrupt of the waiting thread is kept for later. */
    static void awaitEnd(Thread t) {
        boolean interrupted = false;
        while (t.isAlive()) {
            try {
                t.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
