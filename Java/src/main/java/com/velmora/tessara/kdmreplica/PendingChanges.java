package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.List;

/**
 * The data changes of a replica since its last commit, as {@link Replica#changes()} found them:
 * instances created (or added by a document) since, instances modified with the attributes whose
 * values differ, instances removed. A copy: later changes of the replica do not show here.
 */
public final class PendingChanges {
    final List<Instance> created = new ArrayList<>();
    final List<Instance> modified = new ArrayList<>();
    final List<String[]> attributes = new ArrayList<>();
    final List<Instance> removed = new ArrayList<>();

    PendingChanges() {
    }

    /** The live instances created or added since the last commit, by model, in row order. */
    public Instance[] getCreated() {
        return created.toArray(new Instance[0]);
    }

    /** The live instances whose identifier or values differ from those of the last commit. */
    public Instance[] getModified() {
        return modified.toArray(new Instance[0]);
    }

    /**
     * The names of the attributes whose values differ, for the modified instance at
     * {@code position} of {@link #getModified()}; empty when only its identifier differs.
     *
     * @throws IndexOutOfBoundsException for a position outside {@link #getModified()}
     */
    public String[] getAttributes(int position) {
        Positions.check(position, attributes.size(), () -> "changes: modified instances");
        return attributes.get(position).clone();
    }

    /** The instances of the last commit that are removed since. */
    public Instance[] getRemoved() {
        return removed.toArray(new Instance[0]);
    }

    /** Created, modified and removed instances and the attribute names of each modified one, in one array (for native callers). */
    Object[] arrays() {
        return new Object[] {getCreated(), getModified(), getRemoved(), attributes.toArray(new String[0][])};
    }

    /** For example {@code PendingChanges (2 created, 5 modified, 1 removed)}. */
    @Override
    public String toString() {
        return "PendingChanges (" + created.size() + " created, " + modified.size() + " modified, " + removed.size()
                + " removed)";
    }
}
