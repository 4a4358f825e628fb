#!/usr/bin/env python3
"""Writes the views of the handset's process and task tables.

Inputs: data/kernel/processes.tsv and data/kernel/tasks.tsv (their heads
describe the columns), and with --accepts data/kernel/default_accepts.tsv:
the messages a process in its default state takes quietly. Outputs, each on request:
  --ids FILE     the header of process ids and table sizes
  --names FILE   the C++ source of the process-name table
  --kernel FILE  the C++ source of the kernel's process records, task
                 descriptors, task bodies and task table
Any fault in the tables stops the build with a message naming the line.
"""
import argparse
import re
import sys

LIVE_PROCESSES = 49
NAMED_PROCESSES = 101
TASKS = 22
KINDS = ('fsm', 'function', 'none', 'named')
IDENT_RE = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
HEADER_RE = re.compile(r'[A-Za-z0-9_/.]+\.h')
STRING_RE = re.compile(r'"((?:[^"\\]|\\[nt\\"])*)"')


def fail(path, line_no, why):
    sys.stderr.write(f'{path}:{line_no}: {why}\n')
    sys.exit(1)


def rows_of(path, columns):
    rows = []
    with open(path, encoding='ascii', newline='\n') as f:
        for line_no, line in enumerate(f, 1):
            if not line.endswith('\n'):
                fail(path, line_no, 'last line has no newline')
            line = line[:-1]
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != columns:
                fail(path, line_no, f'{len(fields)} columns, expected {columns}')
            rows.append((line_no, fields))
    return rows


def c_string(path, line_no, text):
    m = STRING_RE.fullmatch(text)
    if not m:
        fail(path, line_no, f'bad name {text!r} (a C string in double quotes)')
    return m.group(1)


def headers_of(path, line_no, text):
    if text == '-':
        return []
    out = text.split(',')
    for h in out:
        if not HEADER_RE.fullmatch(h):
            fail(path, line_no, f'bad header {h!r}')
    return out


def symbol(path, line_no, text, what):
    if not IDENT_RE.fullmatch(text):
        fail(path, line_no, f'bad {what} {text!r}')
    return text


def number(path, line_no, text, what, lo, hi):
    try:
        value = int(text, 0)
    except ValueError:
        fail(path, line_no, f'bad {what} {text!r}')
    if not lo <= value <= hi:
        fail(path, line_no, f'{what} {value} outside {lo}..{hi}')
    return value


def read_processes(path):
    procs = []
    for line_no, f in rows_of(path, 8):
        pid_text, name_text, task_text, kind, state, init, start, header = f
        pid = number(path, line_no, pid_text, 'pid', 0, 255)
        if pid != len(procs):
            fail(path, line_no, f'pid {pid} out of order (expected {len(procs)})')
        name = c_string(path, line_no, name_text)
        if kind not in KINDS:
            fail(path, line_no, f'bad kind {kind!r}')
        live = pid < LIVE_PROCESSES
        if live == (kind == 'named'):
            fail(path, line_no, 'pids below 49 are live processes, the others names only')
        p = {'line': line_no, 'pid': pid, 'name': name, 'kind': kind,
             'headers': headers_of(path, line_no, header)}
        if kind == 'named':
            if (task_text, state, init, start) != ('-', '-', '-', '-'):
                fail(path, line_no, 'a name-only row has - in task, state, init and start')
            procs.append(p)
            continue
        p['task'] = number(path, line_no, task_text, 'task', 0, TASKS - 1)
        p['state'] = None if state == '-' else symbol(path, line_no, state, 'state')
        if kind == 'none' and p['state'] is not None:
            fail(path, line_no, 'a process without a record has no state')
        if init == '-':
            p['init'] = []
        else:
            p['init'] = [symbol(path, line_no, s, 'init step') for s in init.split(',')]
        if bool(p['init']) != (start != '-'):
            fail(path, line_no, 'a start position goes with an init, and only with one')
        p['start'] = None if start == '-' else number(path, line_no, start, 'start', 1, 255)
        procs.append(p)
    if len(procs) != NAMED_PROCESSES:
        fail(path, len(procs), f'{len(procs)} rows, expected {NAMED_PROCESSES}')
    idents = {}
    for p in procs:
        ident = pid_ident(p['name'])
        if ident in idents:
            fail(path, p['line'], f'{ident} names two pids')
        idents[ident] = p['pid']
    return procs


def read_tasks(path):
    tasks = []
    for line_no, f in rows_of(path, 9):
        task_text, thread, prio, stack, body, steps, instance, pid, header = f
        task = number(path, line_no, task_text, 'task', 0, 255)
        if task != len(tasks):
            fail(path, line_no, f'task {task} out of order (expected {len(tasks)})')
        t = {'line': line_no, 'task': task,
             'thread': None if thread == '-' else c_string(path, line_no, thread),
             'priority': number(path, line_no, prio, 'priority', 0, 99),
             'stack': number(path, line_no, stack, 'stack', 0, 1 << 24),
             'instance': number(path, line_no, instance, 'instance', 0, 255),
             'pid': number(path, line_no, pid, 'pid', 0, 255),
             'headers': headers_of(path, line_no, header),
             'steps': [] if steps == '-' else
                      [symbol(path, line_no, x, 'step') for x in steps.split(',')]}
        if t['steps'] and body != 'loop':
            fail(path, line_no, 'only a task with a task loop runs start steps')
        if body == '-':
            if t['thread'] is not None:
                fail(path, line_no, 'a task with a thread has a body')
            t['body'] = None
        else:
            if t['thread'] is None:
                fail(path, line_no, 'a task without a thread has no body')
            if len(t['thread']) > 31:
                fail(path, line_no, 'thread name too long')
            t['body'] = symbol(path, line_no, body, 'body')
        tasks.append(t)
    if len(tasks) != TASKS:
        fail(path, len(tasks), f'{len(tasks)} rows, expected {TASKS}')
    if sum(1 for t in tasks if t['body'] == 'start') != 1:
        fail(path, tasks[-1]['line'], 'exactly one task runs the start job')
    return tasks


def read_accepts(path, procs):
    by_name = {p['name']: p for p in procs if p['kind'] != 'named'}
    accepts = {}
    for line_no, f in rows_of(path, 2):
        name, message = f
        p = by_name.get(name)
        if p is None:
            fail(path, line_no, f'no live process {name!r}')
        if p['kind'] != 'fsm' or p['state'] is not None:
            fail(path, line_no, f'{name} has no default state (only a state machine at its default takes messages)')
        symbol(path, line_no, message, 'message')
        if message in accepts.setdefault(p['pid'], []):
            fail(path, line_no, f'{message} listed twice for {name}')
        accepts[p['pid']].append(message)
    return accepts


def check_together(proc_path, procs, tasks):
    for p in procs:
        if p['kind'] == 'named':
            continue
        t = tasks[p['task']]
        if t['body'] in ('start', None) and p['kind'] != 'none':
            fail(proc_path, p['line'], f'task {t["task"]} hosts no process records')
        if p['init'] and t['body'] != 'loop':
            fail(proc_path, p['line'], f'task {t["task"]} runs no process start-up')
    for t in tasks:
        starts = [p['start'] for p in procs
                  if p['kind'] != 'named' and p['task'] == t['task'] and p['start']]
        if len(starts) != len(set(starts)):
            fail(proc_path, t['line'], f'two start-ups share a position in task {t["task"]}')


def pid_ident(name):
    return 'PID_' + re.sub(r'\s+', '', name.replace('\\t', '').replace('\\n', ''))


def header_lines(gen_from):
    return [f'// Generated by tools/gen_process_table from {gen_from}.', '// Do not edit.']


def write(path, lines):
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def write_ids(procs, tasks, path):
    out = header_lines('data/kernel/processes.tsv and tasks.tsv')
    out += ['#pragma once', '', '#include <cstdint>', '']
    out.append(f'inline constexpr uint8_t kRtkTaskCount = {len(tasks)};')
    out.append(f'inline constexpr uint8_t kRtkLiveProcessCount = {LIVE_PROCESSES};'
               f'  // pids 0..{LIVE_PROCESSES - 1}')
    out.append(f'inline constexpr uint8_t kRtkNamedProcessCount = {len(procs)};'
               f'  // pids 0..{len(procs) - 1} have names')
    out.append('')
    for p in procs:
        out.append(f'inline constexpr uint8_t {pid_ident(p["name"])} = {p["pid"]};')
    out.append('')
    out.append('// The task hosting each live process.')
    out.append('inline constexpr uint8_t kRtkProcessTask[kRtkLiveProcessCount] = {')
    live = [p for p in procs if p['kind'] != 'named']
    for k in range(0, len(live), 12):
        out.append('    ' + ', '.join(str(p['task']) for p in live[k:k + 12]) + ',')
    out.append('};')
    write(path, out)


def write_names(procs, path, ids_include):
    out = header_lines('data/kernel/processes.tsv')
    out += [f'#include "{ids_include}"', '']
    out.append('extern const char* const gv_rtk_ProcessNames[kRtkNamedProcessCount];')
    out.append('const char* const gv_rtk_ProcessNames[kRtkNamedProcessCount] = {')
    for p in procs:
        out.append(f'    "{p["name"]}",  // {p["pid"]}')
    out.append('};')
    write(path, out)


def write_kernel(procs, tasks, path, accepts):
    live = [p for p in procs if p['kind'] != 'named']
    headers = {'handset_app/din/thread_tables.h', 'handset_app/PROT/spv/upv/default_processes.h'}
    for item in live + tasks:
        headers.update(item['headers'])
    out = header_lines('data/kernel/processes.tsv and tasks.tsv')
    out.append('#include "handset_app/kld_main/process_table.h"')
    out.append('')
    out += [f'#include "{h}"' for h in sorted(headers)]
    if accepts:
        out.append('#include "handset_app/ids/message_ids.h"')
    out += ['', 'namespace {', '']
    out.append('RtkFsmControl g_fsm[kRtkLiveProcessCount];')
    out.append('')
    default_state = {}
    for p in live:
        if p['pid'] not in accepts:
            continue
        ident = 's_default_' + pid_ident(p['name'])[4:]
        default_state[p['pid']] = ident
        out.append(f'// {p["name"]} at its default: the messages the built processes send it.')
        out.append(f'const RtkTransition {ident}[] = {{')
        for m in accepts[p['pid']]:
            out.append(f'    RtkRow({m}, upv_QuietRow, nullptr),')
        out.append('    RtkDefaultRow(upv_UnexpectedRow, nullptr),')
        out.append('};')
        out.append('')
    by_task = {t['task']: [p for p in live if p['task'] == t['task'] and p['kind'] != 'none']
               for t in tasks}
    for t in tasks:
        records = by_task[t['task']]
        if not records:
            continue
        out.append(f'const RtkProcessRecord kTask{t["task"]}Records[] = {{')
        for p in records:
            ident = pid_ident(p['name'])
            if p['kind'] == 'fsm':
                state = p['state'] or default_state.get(p['pid'], 's_upv_UnexpectedState')
                out.append(f'    {{&g_fsm[{ident}], nullptr, {state}, kRtkStateMachine, {ident}}},')
            else:
                fn = p['state'] or 'upv_UnexpectedMessage'
                out.append(f'    {{nullptr, {fn}, nullptr, kRtkFunctionProcess, {ident}}},')
        out.append('};')
    out.append('')
    out.append(f'// Tasks 1..{len(tasks) - 1}; task 0 has none.')
    out.append('const RtkTaskDescriptor kDescriptors[] = {')
    for t in tasks[1:]:
        records = by_task[t['task']]
        rec = f'kTask{t["task"]}Records' if records else 'nullptr'
        out.append(f'    {{{rec}, {t["task"]}, {t["task"]}, {len(records)}}},')
    out.append('};')
    out.append('')
    out.append('const RtkProcessIndex kProcessIndex[kRtkLiveProcessCount] = {')
    for p in live:
        if p['task'] == 0:
            fail('processes.tsv', p['line'], 'task 0 hosts no process')
        index = [q['pid'] for q in by_task[p['task']]].index(p['pid']) if p['kind'] != 'none' else 0
        out.append(f'    {{&kDescriptors[{p["task"] - 1}], {index}}},  // {p["name"]}')
    out.append('};')
    out.append('')
    out.append('void Create(uint8_t pid) {')
    out.append('  uint8_t instance;')
    out.append('  Rtk05_3CreateProcessInstance(pid, &instance);')
    out.append('}')
    out.append('')
    for t in tasks:
        if t['body'] is None:
            continue
        n = t['task']
        out.append(f'void* Task{n}(void*) {{')
        out.append(f'  ThreadTableSetRtk({n});')
        if t['body'] == 'start':
            out.append('  KldStartJob();')
            out.append('  return nullptr;')
        elif t['body'] == 'wait':
            out.append(f'  RtkTaskWaiting({n});')
            out.append('  RtkWaitForStop();')
            out.append('  return nullptr;')
        elif t['body'] == 'loop':
            for s in t['steps']:
                out.append(f'  {s}();')
            steps = sorted((p for p in live if p['task'] == n and p['init']),
                           key=lambda p: p['start'])
            for p in steps:
                for s in p['init']:
                    if s == 'create':
                        out.append(f'  Create({pid_ident(p["name"])});')
                    else:
                        out.append(f'  {s}();')
            out.append(f'  RtkTaskLoop(&kDescriptors[{n - 1}]);')
            out.append('  return nullptr;')
        else:
            out.append(f'  {t["body"]}();')
            out.append('  return nullptr;')
        out.append('}')
        out.append('')
    out.append('const RtkTaskDefinition kTasks[kRtkTaskCount] = {')
    for t in tasks:
        name = f'"{t["thread"]}"' if t['thread'] is not None else 'nullptr'
        body = f'Task{t["task"]}' if t['body'] is not None else 'nullptr'
        out.append(f'    {{{name}, {t["priority"]}, {t["stack"]}, {body}, '
                   f'0x{t["instance"]:X}, {t["pid"]}}},')
    out.append('};')
    out.append('')
    start = next(t['task'] for t in tasks if t['body'] == 'start')
    out.append('}  // namespace')
    out.append('')
    out.append('RtkKernelTables KldProcessTables() {')
    out.append('  RtkKernelTables t{};')
    out.append('  t.tasks = kTasks;')
    out.append('  t.task_count = kRtkTaskCount;')
    out.append('  t.processes = kProcessIndex;')
    out.append('  t.process_count = kRtkLiveProcessCount;')
    out.append(f'  t.start_task = {start};')
    out.append('  return t;')
    out.append('}')
    out.append('')
    out.append('const RtkTaskDescriptor* KldTaskDescriptor(uint8_t task) {')
    out.append('  return task >= 1 && task < kRtkTaskCount ? &kDescriptors[task - 1] : nullptr;')
    out.append('}')
    write(path, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('processes')
    parser.add_argument('tasks')
    parser.add_argument('--ids')
    parser.add_argument('--ids-include', default='handset_app/ids/process_ids.h')
    parser.add_argument('--names')
    parser.add_argument('--kernel')
    parser.add_argument('--accepts')
    args = parser.parse_args()
    procs = read_processes(args.processes)
    tasks = read_tasks(args.tasks)
    check_together(args.processes, procs, tasks)
    accepts = read_accepts(args.accepts, procs) if args.accepts else {}
    if args.ids:
        write_ids(procs, tasks, args.ids)
    if args.names:
        write_names(procs, args.names, args.ids_include)
    if args.kernel:
        write_kernel(procs, tasks, args.kernel, accepts)


if __name__ == '__main__':
    main()
