package com.velmora.tessara.kdmreplica;

import java.util.Arrays;

/**
 * What one operation changed in a replica: its kind, the instances concerned (in the order the
 * operation handled them; all rows of a batch, every instance a removal took along by composition)
 * and, for changed values, the attribute names. Immutable.
 */
public final class ChangeEvent {
    /** What happened. The native libraries number these kinds by their order here. */
    public enum Kind {
        /** Instances were created (one, or the rows of a batch). */
        CREATED,
        /** Values of instances were set or cleared: the attributes say which. */
        VALUE_CHANGED,
        /** Instances were removed (with what they held by composition). */
        REMOVED,
        /** The identifier of an instance was set or removed. */
        IDENTIFIER_CHANGED,
        /** The replica's pending changes were made permanent. */
        COMMITTED,
        /** The replica's pending changes were undone. */
        ROLLED_BACK,
        /** A document's instances were read into the replica. */
        DOCUMENT_READ
    }

    private static final Instance[] NO_INSTANCES = new Instance[0];
    private static final String[] NO_NAMES = new String[0];

    private final Kind kind;
    private final Replica replica;
    private final Instance[] instances;
    private final String[] attributes;

    ChangeEvent(Kind kind, Replica replica, Instance[] instances, String[] attributes) {
        this.kind = kind;
        this.replica = replica;
        this.instances = instances == null ? NO_INSTANCES : instances;
        this.attributes = attributes == null ? NO_NAMES : attributes;
    }

    /** What happened. */
    public Kind getKind() {
        return kind;
    }

    /** The replica that changed. */
    public Replica getReplica() {
        return replica;
    }

    /** The instances concerned (a copy; empty for a commit, a rollback or a document read). */
    public Instance[] getInstances() {
        return instances.clone();
    }

    /** The first instance concerned, or null when there is none. */
    public Instance getInstance() {
        return instances.length == 0 ? null : instances[0];
    }

    /** The names of the changed attributes (a copy; empty unless values changed). */
    public String[] getAttributes() {
        return attributes.clone();
    }

    /** The arrays themselves, for the native bridge (which copies them). */
    Instance[] instances() {
        return instances;
    }

    String[] attributes() {
        return attributes;
    }

    /** For example {@code VALUE_CHANGED of 2 instances [name, weight]}. */
    @Override
    public String toString() {
        return kind + " of " + instances.length + (instances.length == 1 ? " instance" : " instances")
                + (attributes.length == 0 ? "" : " " + Arrays.toString(attributes));
    }
}
