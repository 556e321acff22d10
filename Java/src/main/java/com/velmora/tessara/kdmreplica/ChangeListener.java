package com.velmora.tessara.kdmreplica;

/**
 * Hears the changes of one replica ({@link Replica#addChangeListener}). It is called on the thread
 * that made the change, once the change is complete and the replica's lock released: it may read
 * the replica (and change other replicas), but a change of the replica it listens to fails with an
 * {@link IllegalStateException} saying so. An exception it throws is handed to the thread's
 * uncaught-exception handler; it never reaches the code that made the change.
 */
@FunctionalInterface
public interface ChangeListener {
    /** One change of the replica, complete. */
    void changed(ChangeEvent event);
}
