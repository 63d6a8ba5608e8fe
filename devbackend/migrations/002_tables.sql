create table public.orgs (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  created_at timestamptz not null default now()
);

create table public.org_members (
  org_id uuid not null references public.orgs(id) on delete cascade,
  user_id uuid not null references auth.users(id) on delete cascade,
  role text not null check (role in ('owner', 'admin', 'member')),
  created_at timestamptz not null default now(),
  primary key (org_id, user_id)
);

create table public.org_settings (
  org_id uuid primary key references public.orgs(id) on delete cascade,
  org_profile jsonb not null default '{}'::jsonb,
  org_domain text unique,
  logo_path text,
  sidecar_cache_retention text,
  delimiter text,
  subdelimiter text,
  date_format text,
  updated_at timestamptz not null default now()
);

create table public.files (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references public.orgs(id) on delete cascade,
  storage_path text,
  source text,
  source_path text,
  original_filename text,
  content_type text,
  size_bytes bigint,
  blake3 text,
  phash text,
  pre_processed boolean not null default false,
  parsed_md text,
  parsed_json jsonb,
  classification text,
  confidence double precision,
  reasoning text,
  metadata jsonb,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index files_org_blake3 on public.files (org_id, blake3);
create index files_org_source_path on public.files (org_id, source_path);

create table public.jobs (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references public.orgs(id) on delete cascade,
  file_id uuid not null references public.files(id) on delete cascade,
  kind text not null check (kind in ('classify', 'parse', 'split', 'extract')),
  status text not null default 'created' check (status in ('created', 'running', 'completed', 'failed')),
  created_by uuid,
  error_message text,
  created_at timestamptz not null default now(),
  completed_at timestamptz
);
-- One queued or running job per file and kind: a second enqueue is a unique violation.
create unique index jobs_one_active_per_kind on public.jobs (file_id, kind)
  where status in ('created', 'running');

create table public.conversation_files (
  conversation_id uuid not null,
  file_id uuid not null references public.files(id) on delete cascade,
  org_id uuid not null references public.orgs(id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (conversation_id, file_id)
);

create table public.model_registry (
  display_id text primary key,
  model_id text not null,
  label text not null,
  context_window integer not null,
  max_output_tokens integer not null,
  is_default boolean not null default false,
  display_order integer not null default 0,
  is_user_selectable boolean not null default true
);

create table public.org_tier_caps (
  org_id uuid primary key references public.orgs(id) on delete cascade,
  max_turns_per_agent_prompt integer not null,
  max_cost_per_agent_prompt_microdollars bigint not null,
  max_repeated_tool_calls integer not null
);

create table public.agent_prompts (
  id uuid primary key,
  org_id uuid not null references public.orgs(id) on delete cascade,
  user_id uuid not null,
  opened_at timestamptz not null default now(),
  closed_at timestamptz
);

create schema if not exists storage;
create table storage.buckets (
  id text primary key,
  public boolean not null default false,
  file_size_limit bigint
);
create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets(id),
  name text not null,
  owner uuid,
  content_type text,
  size_bytes bigint not null,
  data bytea not null,
  created_at timestamptz not null default now(),
  unique (bucket_id, name)
);
