package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.concurrent.locks.Lock;

/**
 * The live instances of one model, in creation order; positions from 0. Removing an instance marks
 * it deleted (a created instance that was never committed simply disappears) and also removes the
 * instances it holds through {@code Composition} relationships, in whatever model they are.
 */
public class InstanceSet {
    private static final Instance[] NONE = new Instance[0];

    final Model model;
    Instance[] items = NONE;
    /** The state bits of the instance at each position (see {@link Instance#state()}); as long as {@link #items}. */
    byte[] states = new byte[0];
    int count;

    InstanceSet(Model model) {
        this.model = model;
    }

    /** The set of a new model of a new class, in no replica: it stays empty. */
    public InstanceSet() {
        this.model = new Model(new ClassDef(), this);
    }

    private String who() {
        return "instance set of class '" + model.classDef.name + "'";
    }

    /** Makes room for {@code extra} more instances at once. */
    void reserve(int extra) {
        if (count + extra > items.length) {
            room(Math.max(8, count + extra));
        }
    }

    private void room(int n) {
        items = Arrays.copyOf(items, n);
        states = Arrays.copyOf(states, n);
    }

    /** Gives back the room kept for instances to come when it is more than an eighth. */
    void trim() {
        if (Column.roomy(items.length, count)) {
            room(count);
        }
    }

    /** Appends {@code n} new instances (state created, no values yet, a row each) and answers them. */
    Instance[] appendCreated(int n) {
        model.baseline().rowsChange();
        reserve(n);
        int first = count;
        Instance[] all = items;
        for (int i = first; i < first + n; i++) {
            all[i] = Instance.ofRow(model, i);
        }
        Arrays.fill(states, first, first + n, (byte) (Instance.CREATED | Instance.KEPT));
        count = first + n;
        return Arrays.copyOfRange(all, first, first + n);
    }

    /** Appends one new instance (state created, no values yet) in a row of its own (room made). */
    private Instance appendRow() {
        Instance x = Instance.ofRow(model, count);
        states[count] = Instance.CREATED | Instance.KEPT;
        items[count++] = x;
        return x;
    }

    /** {@link #appendCreated} for one instance. */
    Instance appendCreated() {
        model.baseline().rowsChange();
        grow();
        return appendRow();
    }

    private void grow() {
        if (count == items.length) {
            room(Math.max(8, count + (count >> 1)));
        }
    }

    /** Appends an instance made apart: its identifier, values and state go to the row. */
    void append(Instance x) {
        place(x);
        model.enter(x);
    }

    /**
     * Appends an instance made apart whose identifier, values and state stay its own until
     * {@link Model#enter} takes them to its row (nothing reads the row before).
     */
    void place(Instance x) {
        grow();
        x.pos = count;
        items[count++] = x;
    }

    /** Clears the created and modified bits (and {@link Instance#KEPT}) of every instance (after a commit). */
    void committed() {
        Arrays.fill(states, 0, count, (byte) 0);
    }

    /**
     * Takes out every instance of {@code gone} (all of this set) in one pass from the first of
     * them; each takes its identifier and values along, the following instances move up (caller holds the write
     * lock).
     */
    void compact(Set<Instance> gone) {
        departed();
        int first = count;
        for (Instance x : gone) {
            first = Math.min(first, x.pos);
        }
        boolean[] out = new boolean[count - first];
        for (Instance x : gone) {
            model.leave(x);
            out[x.pos - first] = true;
        }
        model.compactRows(first, out, count);
        int w = first;
        for (int r = first; r < count; r++) {
            Instance x = items[r];
            if (out[r - first]) {
                x.pos = -1;
            } else {
                x.pos = w;
                states[w] = states[r];
                items[w++] = x;
            }
        }
        Arrays.fill(items, w, count, null);
        count = w;
    }

    /** Takes out the instances from position {@code n} on, the last ones appended, with their values. */
    void truncate(int n) {
        departed();
        for (int i = n; i < count; i++) {
            model.leave(items[i]);
            items[i].pos = -1;
        }
        model.cutRows(n, count);
        Arrays.fill(items, n, count, null);
        count = n;
    }

    /** Rows leave: a reference to one of them may no longer be to a live instance. */
    private void departed() {
        Replica r = model.replica;
        if (r != null) {
            r.departures++;
        }
    }

    List<Instance> snapshot() {
        return new ArrayList<>(Arrays.asList(items).subList(0, count));
    }

    public int getCount() {
        Lock l = Locks.read(this);
        try {
            return count;
        } finally {
            l.unlock();
        }
    }

    private void checkPosition(int position) {
        Positions.check(position, count, this::who);
    }

    /** @throws IndexOutOfBoundsException */
    public Instance getItem(int position) {
        Lock l = Locks.read(this);
        try {
            checkPosition(position);
            return items[position];
        } finally {
            l.unlock();
        }
    }

    /** Position of the instance, or -1 when it is not in this set. */
    public int indexOf(Instance x) {
        if (x == null) {
            throw new IllegalArgumentException(who() + ": instance is null");
        }
        Lock l = Locks.read(this);
        try {
            int p = x.pos;
            return x.model == model && p >= 0 && p < count && items[p] == x ? p : -1;
        } finally {
            l.unlock();
        }
    }

    private void removeAll(List<Instance> roots) {
        Replica r = model.replica;
        if (r != null) {
            r.removeInstances(roots);
        }
    }

    /** Removes the instance at a position (see the class comment). @throws IndexOutOfBoundsException */
    public void remove(int position) {
        Lock l = Locks.write(this);
        try {
            checkPosition(position);
            removeAll(List.of(items[position]));
        } finally {
            l.unlock();
        }
    }

    /** Removes the instance. @throws IllegalArgumentException when it is not in this set */
    public void remove(Instance x) {
        if (x == null) {
            throw new IllegalArgumentException(who() + ": instance is null");
        }
        Lock l = Locks.write(this);
        try {
            int p = x.pos;
            if (x.model != model || p < 0 || p >= count || items[p] != x) {
                throw new IllegalArgumentException(who() + ": " + x.describe() + " is not in this set");
            }
            removeAll(List.of(x));
        } finally {
            l.unlock();
        }
    }

    /** Removes every instance of the set (and what they hold by composition). */
    public void removeAll() {
        Lock l = Locks.write(this);
        try {
            removeAll(snapshot());
        } finally {
            l.unlock();
        }
    }

    /** For example {@code InstanceSet of 'Part' (12 instances)}. */
    @Override
    public String toString() {
        Lock l = Locks.read(this);
        try {
            return "InstanceSet of '" + model.classDef.name + "' (" + count + " instances)";
        } finally {
            l.unlock();
        }
    }
}
