package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.locks.Lock;

/**
 * An all-or-nothing addition of classes and instances to one replica, for the document readers.
 * It holds the replica's write lock from construction to {@link #close()}; until {@link #finish()}
 * everything it added is taken out again by {@code close()}, and the replica is as before.
 * It only adds: it never changes an object that existed before it started.
 *
 * <pre>
 * try (Staging st = new Staging(replica)) {
 *     Model part = st.addClass(partDef);          // classes in any order
 *     st.schemaDone();                            // checks supers, cycles, name clashes
 *     Instance x = st.newInstance(part, "p1", false, false, false);
 *     st.setValue(x, 0, 42);                      // checked as setValue, access mode ignored
 *     st.finish();                                // keep it all
 * }                                               // without finish(): all undone
 * </pre>
 */
final class Staging implements AutoCloseable {
    private final Replica target;
    private final Lock lock;
    private final List<Model> addedModels = new ArrayList<>();
    /**
     * Per model given instances: how many live and deleted instances it had before. New instances
     * are only ever appended (the write lock keeps out anything else), so those past the marks are
     * what a rollback takes out.
     */
    private final Map<Model, int[]> marks = new IdentityHashMap<>();
    private Model lastMarked;
    /** Whether {@link #lastMarked} was added by this staging. */
    private boolean lastIsNew;
    private boolean schemaDirty;
    private boolean finished;
    private boolean closed;

    Staging(Replica target) {
        this.target = target;
        this.lock = target.rw.writeLock();
        this.lock.lock();
    }

    Replica replica() {
        return target;
    }

    private void checkOpen() {
        if (finished || closed) {
            throw new IllegalStateException("staging of replica '" + target.name + "' is "
                    + (closed ? "closed" : "finished"));
        }
    }

    /**
     * Adds a model for a class that is in no replica. Its super class need not be there yet: the
     * schema is checked by {@link #schemaDone()} or {@link #finish()}.
     *
     * @throws IllegalArgumentException for a class already in a replica or a name already taken
     */
    Model addClass(ClassDef c) {
        checkOpen();
        Lock free = Locks.adopt();
        try {
            if (c.replica != null) {
                throw new IllegalArgumentException("replica '" + target.name + "': class '" + c.name
                        + "' is already in replica '" + c.replica.name + "'");
            }
            if (target.models.byName.containsKey(c.name)) {
                throw new IllegalArgumentException("replica '" + target.name + "' already has a class '" + c.name
                        + "'");
            }
            Model m = new Model(c);
            target.models.items.add(m);
            target.models.byName.put(c.name, m);
            m.replica = target;
            c.replica = target;
            addedModels.add(m);
            schemaDirty = true;
            return m;
        } finally {
            free.unlock();
        }
    }

    /** Checks the schema and installs the layouts. @throws IllegalArgumentException as {@code ModelSet.add} */
    void schemaDone() {
        checkOpen();
        if (schemaDirty) {
            target.schemaChanged();
            schemaDirty = false;
        }
    }

    /**
     * A new instance of a model of the replica, with the given identifier (String, byte[] or null)
     * and state. A deleted instance goes to the model's deleted list (its identifier is not
     * checked); the others are appended to the model's set and their identifier must be free.
     */
    Instance newInstance(Model m, Object id, boolean created, boolean modified, boolean deleted) {
        return add(new Instance(m, m.alignedTo.length), id, created, modified, deleted);
    }

    /**
     * {@link #newInstance} for an instance made apart (with {@code new Instance(model, count)},
     * its values set, in no model's set yet).
     */
    Instance add(Instance x, Object id, boolean created, boolean modified, boolean deleted) {
        Model m = x.model;
        mark(x, id);
        Object stored = id instanceof byte[] ? ((byte[]) id).clone() : id;
        if (deleted) {
            x.ownId(stored);
            x.state(Instance.DELETED);
            if (m.deleted == null) {
                m.deleted = new ArrayList<>();
            }
            m.deleted.add(x);
            return x;
        }
        place(x, created, modified);
        m.enter(x);
        if (stored != null) {
            try {
                m.changeId(x, stored); // refused when another row holds it: the row goes again
            } catch (RuntimeException e) {
                m.instances.truncate(x.pos);
                throw e;
            }
        }
        return x;
    }

    /**
     * {@link #add} of created instances made apart, without identifiers, in two steps: puts them
     * in their models' sets in order, runs {@code placed}, then gives each row its values. From
     * {@code placed} on, their rows are known: the caller may give them identifiers
     * ({@link Model#changeId}) on another thread meanwhile, as that touches no set or column.
     * Rows are in their sets before anything else, so a rollback at any point takes them out.
     */
    void addAll(List<Instance> xs, Runnable placed) {
        for (Instance x : xs) {
            mark(x, null);
            place(x, false, false);
        }
        placed.run();
        for (Instance x : xs) {
            x.model.enter(x);
        }
    }

    /** Checks that an instance made apart may be added with the identifier {@code id}, and marks its model for a rollback. */
    private void mark(Instance x, Object id) {
        Model m = x.model;
        checkOpen();
        if (schemaDirty) {
            throw new IllegalStateException("staging of replica '" + target.name
                    + "': call schemaDone() before adding instances");
        }
        if (m.replica != target) {
            throw new IllegalArgumentException("replica '" + target.name + "': the model of class '"
                    + m.classDef.name + "' is not in this replica");
        }
        if (id != null && !(id instanceof String) && !(id instanceof byte[])) {
            throw new IllegalArgumentException("replica '" + target.name + "': an identifier is a String or a"
                    + " byte[], not a " + Values.className(id));
        }
        if (m != lastMarked) {
            marks.computeIfAbsent(m, k -> new int[] {k.instances.count, k.deleted == null ? 0 : k.deleted.size()});
            lastMarked = m;
            lastIsNew = addedModels.contains(m);
            if (!lastIsNew) {
                m.baseline().rowsChange(); // a model the replica had: a rollback takes the new rows out
            }
        }
    }

    /** Puts a live instance made apart at the end of its model's set, its values still its own, no identifier. */
    private void place(Instance x, boolean created, boolean modified) {
        x.ownId(null);
        x.state((byte) ((created ? Instance.CREATED : 0) | (modified ? Instance.MODIFIED : 0)
                | (lastIsNew ? 0 : Instance.KEPT)));
        x.model.instances.place(x);
    }

    /** Sets a value with the checks of {@code Instance.setValue} (its facets among them), except the access mode; null clears. */
    void setValue(Instance x, int position, Object value) {
        checkOpen();
        int width = x.width();
        if (position < 0 || position >= width) {
            throw new IndexOutOfBoundsException("instance " + x.describe() + ": attribute position " + position
                    + " is out of range (" + width + " attributes)");
        }
        setApart(target, x, position, value);
    }

    /**
     * {@link #setValue} of an instance of {@code target} made apart (in no model's set yet), with
     * no staging: for a reader of a part of a document on a thread of its own.
     */
    static void setApart(Replica target, Instance x, int position, Object value) {
        AttributeDef def = x.model.alignedTo[position];
        Object stored = value == null ? null : Values.importValue(def, value, target, x);
        x.put(position, def.checks == null || stored == null ? stored : def.checks.apply(stored, x));
    }

    /** Keeps everything added. @throws IllegalArgumentException when the schema is invalid (then nothing is kept) */
    void finish() {
        schemaDone();
        finished = true;
        for (Model m : addedModels) {
            target.schemaEdited("class '" + m.classDef.name + "' was added");
        }
    }

    @Override
    public void close() {
        if (closed) {
            return;
        }
        closed = true;
        try {
            if (!finished) {
                rollback();
            }
        } finally {
            lock.unlock();
        }
    }

    private void rollback() {
        for (Map.Entry<Model, int[]> e : marks.entrySet()) {
            Model m = e.getKey();
            InstanceSet live = m.instances;
            for (int i = e.getValue()[0]; i < live.count; i++) {
                live.items[i].forget();
            }
            live.truncate(e.getValue()[0]);
            if (m.deleted != null) {
                List<Instance> gone = m.deleted.subList(e.getValue()[1], m.deleted.size());
                gone.forEach(Instance::forget);
                gone.clear();
            }
        }
        Lock free = Locks.adopt();
        try {
            for (int i = addedModels.size() - 1; i >= 0; i--) {
                Model m = addedModels.get(i);
                target.models.items.remove(m);
                target.models.byName.remove(m.classDef.name);
                m.replica = null;
                m.classDef.replica = null;
                m.classDef.refreshFreeLayout();
                m.layoutTo(m.classDef.layout, null);
            }
        } finally {
            free.unlock();
        }
        target.schemaChanged();
    }
}
